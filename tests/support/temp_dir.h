// A directory of its own for the files a test writes, removed with
// everything in it when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
 public:
  // /tmp/PREFIX-XXXXXX (or under $TMPDIR).
  explicit TempDir(const std::string& prefix = "solver-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

  // Writes the bytes to NAME in the directory and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    std::string p = path(name);
    std::ofstream f(p, std::ios::binary);
    f << content;
    f.close();
    if (!f) abort();
    return p;
  }

 private:
  std::string path_;
};
