// The manual pages in step with the programs: every option a program's
// --help names is described in its page in packaging/, and the page names no
// option the program no longer has.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "support/process.h"

namespace {

const std::string SOURCE_DIR = std::string(DEMO_DATA_DIR) + "/..";

// Every "--name" in a text, whole (so --record-size is not --record).
std::set<std::string> options_in(const std::string& text)
{
    static const std::regex option("--[a-z][a-z0-9-]*");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// A manual page's source with roff's escaped hyphens ("\-\-scale") plain.
std::string unescaped_roff(const std::string& source)
{
    return std::regex_replace(source, std::regex(R"(\\-)"), "-");
}

std::string missing_from(const std::set<std::string>& names, const std::set<std::string>& in)
{
    std::string missing;
    for (const std::string& name : names)
        if (!in.contains(name))
            missing += " " + name;
    return missing;
}

struct Page {
    std::string program;  // the built program
    std::string page;     // its manual page's source
};

void PrintTo(const Page& page, std::ostream* out)
{
    *out << page.page;
}

class ManPage : public testing::TestWithParam<Page> {};

TEST_P(ManPage, DescribesEveryOptionOfHelpAndNoOther)
{
    const Page& page = GetParam();
    if (!std::filesystem::exists(page.program))
        GTEST_SKIP() << page.program << " is not built here";
    const ProcessResult help = run_process("'" + page.program + "' --help");
    ASSERT_EQ(help.exit_status, 0) << help.err;
    const std::set<std::string> in_help = options_in(help.out);
    ASSERT_TRUE(in_help.contains("--help")) << help.out;
    const std::string source = read_file(SOURCE_DIR + "/packaging/" + page.page);
    ASSERT_FALSE(source.empty()) << page.page;
    const std::set<std::string> in_page = options_in(unescaped_roff(source));
    EXPECT_EQ(missing_from(in_help, in_page), "") << page.page << " does not describe these options of --help";
    EXPECT_EQ(missing_from(in_page, in_help), "") << page.page << " names options --help does not have";
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ManPage,
                         testing::Values(Page{DEMO_EXECUTABLE, "vgademo.6.in"},
                                         Page{DEMO_TOOLS_DIR "/vgademo-picture", "vgademo-picture.6.in"},
                                         Page{DEMO_TOOLS_DIR "/vgademo-make", "vgademo-make.6.in"}),
                         [](const testing::TestParamInfo<Page>& info) {
                             std::string name = std::filesystem::path(info.param.page).stem().stem().string();
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
