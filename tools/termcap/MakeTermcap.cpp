// Writes a terminal-capability file from its readable source: make-termcap SOURCE.txt OUTPUT.db
#include "DB.h"
#include "Termcap.h"
#include "TermcapText.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make-termcap SOURCE.txt OUTPUT.db\n";
        return 2;
    }
    std::ifstream source(argv[1]);
    if (!source) {
        std::cerr << "make-termcap: cannot read " << argv[1] << "\n";
        return 1;
    }
    CDB db;
    std::string error;
    if (!ReadTermcapText(source, db, error)) {
        std::cerr << "make-termcap: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    if (!WriteTermcapFile(db, argv[2])) {
        std::cerr << "make-termcap: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
