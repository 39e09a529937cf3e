// The documents keep up with --help: the manual pages and the README name
// every option of the host.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/host/options/options.h"
#include "tests/support/files.h"

namespace {

using testsupport::slurp;

// The option names --help lists, as `--name`.
std::vector<std::string> helpOptions() {
    std::istringstream help(host::helpText("intro", ""));
    std::vector<std::string> options;
    for (std::string line; std::getline(help, line);)
        if (line.rfind("  --", 0) == 0) options.push_back(line.substr(2, line.find(' ', 2) - 2));
    return options;
}

// The manual pages keep up with --help: every option and every exit status
// of the host.
TEST(ManualPages, ListEveryOptionAndExitStatus) {
    std::vector<std::string> options;
    for (const std::string& name : helpOptions()) {
        std::string roff;  // as groff writes a hyphen
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        options.push_back(roff);
    }
    ASSERT_GT(options.size(), 20u);
    for (const char* page : {"intro", "credits"}) {
        const std::string text = slurp(std::string(DEMO_SOURCE_DIR) + "/packaging/" + page + ".6.in");
        for (const std::string& o : options)
            EXPECT_TRUE(text.find("\n.B " + o + "\n") != std::string::npos ||
                        text.find("\n.BI " + o + " ") != std::string::npos)
                << o << " is not in " << page << "(6)";
        for (const char* status : {"2", "3", "4", "5", "124", "128 + N"})
            EXPECT_NE(text.find("\n.B " + std::string(status) + "\n"), std::string::npos)
                << "status " << status << " is not in " << page << "(6)";
    }
}

// The README names every option of --help, in code: `--name` or `--name ARG`.
TEST(Readme, NamesEveryOption) {
    const std::string readme = slurp(std::string(DEMO_SOURCE_DIR) + "/README.md");
    const std::vector<std::string> options = helpOptions();
    ASSERT_GT(options.size(), 20u);
    for (const std::string& o : options)
        EXPECT_TRUE(readme.find("`" + o + "`") != std::string::npos || readme.find("`" + o + " ") != std::string::npos ||
                    readme.find(" " + o + "`") != std::string::npos)
            << o << " is not in README.md";
}

}  // namespace
