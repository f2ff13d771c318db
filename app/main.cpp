// The program entry: runs the app and reports a start-up failure as one line on standard error.

#include <cstdio>
#include <string>
#include <vector>

#include "app/launch.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto result = quenza::app::run_application(quenza::app::Environment::from_process(), arguments);
    if (!result) {
        std::fputs(quenza::app::failure_line(result.error()).c_str(), stderr);
        return 1;
    }
    return 0;
}
