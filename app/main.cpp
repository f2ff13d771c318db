// The program entry: runs start-up and reports a failure as one line on standard error.

#include <cstdio>

#include "app/startup.h"

int main() {
    auto result = quenza::app::run(quenza::app::Environment::from_process());
    if (!result) {
        std::fputs(quenza::app::failure_line(result.error()).c_str(), stderr);
        return 1;
    }
    return 0;
}
