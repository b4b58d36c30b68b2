// The command line: options in GNU form, the file and the seed.
