// Process entry: options that need no window are answered first, then wx
// creates MyApp and runs its event loop.
#include <cstdio>
#include <string>

#include "application/myApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv) {
    std::string out, err;
    int status = CheckCommandLine(argc, argv, out, err);
    if (status >= 0) {
        std::fputs(out.c_str(), stdout);
        std::fputs(err.c_str(), stderr);
        return status;
    }
    return wxEntry(argc, argv);
}
