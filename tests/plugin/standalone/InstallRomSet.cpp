// Installs the playable synthetic ROM set, with its checksum file, into the instrument's folder
// under the application-data folder given, as a user would; for the standalone program's tests.
#include "support/PlayableRomSet.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s APPLICATION_DATA_FOLDER\n", argv[0]);
        return 2;
    }

    zarquin::test::PlayableRomSet().install (argv[1]);
    return 0;
}
