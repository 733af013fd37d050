// Compiles the JDF schema of a folder into the grammar file that the checker reads instead of
// compiling the schema (made at build time for the schema package).
//
//   jdfcheck_grammar SCHEMA_DIR [FILE]     (FILE: SCHEMA_DIR/JDF.grammar by default)
#include <cstdio>
#include <exception>

#include "jdfcheck/Check.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SCHEMA_DIR [FILE]\n", argv[0]);
        return 2;
    }
    try {
        vyr::ctlrsvc::jdfcheck::compileGrammar(argv[1], argc == 3 ? argv[2] : "");
    } catch (std::exception const& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
