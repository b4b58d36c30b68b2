#!/usr/bin/env bash
# The portfolio's sides are Python 3 of the standard library alone, as the
# hosts and the Slurm nodes have it: every file compiles, the programs start
# with "#!/usr/bin/python3 -IS" (Debian's python3, isolated from the
# environment and without site packages, which also starts in a few
# milliseconds, so that an ending signal finds its handlers almost at once)
# and are executable, every module that they import is the standard
# library's (or one of the modules beside them), and none
# runs a command through a shell (shell=True, os.system, os.popen, "sh -c"),
# where a word from outside would be read as shell syntax.
# Usage: sides_test.sh PORTFOLIO ...
dir=$(dirname "$1")
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
python3 - "$dir" <<'PY'
import ast, os, re, sys

scripts = sys.argv[1]
programs = ["solver-portfolio", "solver-portfolio-remote", "slurm-array-task"]
modules = ["slurm_array.py"] + sorted(
    n for n in os.listdir(scripts) if re.fullmatch(r"portfolio_\w+\.py", n))
stdlib = getattr(sys, "stdlib_module_names", None)
failures = []
for name in programs + modules:
    path = os.path.join(scripts, name)
    try:
        with open(path, "rb") as f:
            text = f.read()
        tree = ast.parse(text, path)
    except (OSError, SyntaxError) as e:
        failures.append("%s: %s" % (name, e))
        continue
    if name in programs:
        if not text.startswith(b"#!/usr/bin/python3 -IS\n"):
            failures.append(name + ": not started by #!/usr/bin/python3 -IS")
        if not os.access(path, os.X_OK):
            failures.append(name + ": not executable")
    for node in ast.walk(tree):
        if isinstance(node, (ast.Import, ast.ImportFrom)) and stdlib is not None:
            names = [a.name for a in node.names] if isinstance(node, ast.Import) else [node.module or ""]
            for module in names:
                top = module.split(".")[0]
                if top not in stdlib and top + ".py" not in modules:
                    failures.append("%s:%d: imports %s" % (name, node.lineno, module))
        if isinstance(node, ast.Call):
            func = ast.unparse(node.func) if hasattr(ast, "unparse") else ""
            if func in ("os.system", "os.popen"):
                failures.append("%s:%d: %s" % (name, node.lineno, func))
            for k in node.keywords:
                if k.arg == "shell" and not (isinstance(k.value, ast.Constant) and k.value.value is False):
                    failures.append("%s:%d: shell=" % (name, node.lineno))
        if isinstance(node, (ast.List, ast.Tuple)):
            words = [e.value if isinstance(e, ast.Constant) else None for e in node.elts]
            for a, b in zip(words, words[1:]):
                if a in ("sh", "bash", "/bin/sh") and b == "-c":
                    failures.append("%s:%d: a shell's -c" % (name, node.lineno))
for f in failures:
    print("FAIL: " + f)
sys.exit(1 if failures else 0)
PY
