// Rules over our own sources that the compiler does not enforce: every
// `#include "..."` runs down the layers (docs/ARCHITECTURE.md's table, read
// from the document), and
// nothing between the demo logic and its waits swallows the exception that
// the session throws from a wait to stop the logic.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path source_root{DEMO_SOURCE_DIR};

// The folders each folder's files may include from, besides its own, as
// docs/ARCHITECTURE.md's layer table gives them: each row names the folders
// right below it, and a folder may include from everything those may. A
// display's folder is "displays/<name>"; the files directly in displays/ are
// "displays".
std::map<std::string, std::set<std::string>> layer_table(const std::string& document)
{
    std::map<std::string, std::set<std::string>> below;
    std::istringstream lines(document);
    std::string line;
    while (std::getline(lines, line) && line.rfind("| folder | CMake target | what | may include |", 0) != 0) {
    }
    static const std::regex quoted("`([^`]+)`");
    std::getline(lines, line);  // |---|...
    while (std::getline(lines, line) && line.rfind("|", 0) == 0) {
        std::vector<std::string> cells;
        std::istringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell);
        if (cells.size() < 4)
            continue;
        auto folder_name = [](std::string name) {
            while (!name.empty() && name.back() == '/')
                name.pop_back();
            return name;
        };
        std::smatch folder;
        if (!std::regex_search(cells.front(), folder, quoted))
            continue;
        std::set<std::string>& under = below[folder_name(folder[1])];
        const std::string& may = cells.back();
        for (auto it = std::sregex_iterator(may.begin(), may.end(), quoted); it != std::sregex_iterator(); ++it)
            under.insert(folder_name((*it)[1]));
    }
    // Down the chain: everything below the folders named.
    std::map<std::string, std::set<std::string>> closed;
    for (const auto& [folder, direct] : below) {
        std::set<std::string> all;
        std::vector<std::string> todo(direct.begin(), direct.end());
        while (!todo.empty()) {
            const std::string next = todo.back();
            todo.pop_back();
            if (!all.insert(next).second)
                continue;
            if (const auto more = below.find(next); more != below.end())
                todo.insert(todo.end(), more->second.begin(), more->second.end());
        }
        closed[folder] = all;
    }
    return closed;
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::map<std::string, std::set<std::string>> LAYER_MAY_INCLUDE =
    layer_table(read_text(source_root / "docs" / "ARCHITECTURE.md"));

// The layer a file of the tree (a path relative to the root) belongs to.
std::string layer_of(const fs::path& relative)
{
    auto part = relative.begin();
    std::string layer = part->string();
    if (layer == "displays" && std::distance(relative.begin(), relative.end()) > 2)
        layer += "/" + (++part)->string();
    return layer;
}

struct SourceFile {
    fs::path relative;
    std::string text;
};

std::vector<SourceFile> sources_under(std::initializer_list<const char*> folders)
{
    std::vector<SourceFile> files;
    for (const char* folder : folders) {
        const fs::path top = source_root / folder;
        if (!fs::is_directory(top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            if (entry.path().string().find("node_modules") != std::string::npos)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files.push_back({fs::relative(entry.path(), source_root), text.str()});
        }
    }
    return files;
}

// The layer an include of `file` names, or "" when it is none of ours. A
// path is looked up beside the file first, then from the root, then from
// tests/ (the tests' support folder).
std::string included_layer(const SourceFile& file, const std::string& include)
{
    const fs::path beside = source_root / file.relative.parent_path() / include;
    if (fs::exists(beside))
        return layer_of(fs::relative(beside, source_root).lexically_normal());
    if (fs::exists(source_root / include))
        return layer_of(fs::path(include));
    if (fs::exists(source_root / "tests" / include))
        return "tests";
    return "";
}

// "file: includes "x" (layer y)" for every include that runs up or sideways.
std::vector<std::string> include_violations(const std::vector<SourceFile>& files)
{
    static const std::regex include_line(R"(^\s*#\s*include\s*\"([^\"]+)\")");
    std::vector<std::string> problems;
    for (const SourceFile& file : files) {
        const std::string layer = layer_of(file.relative);
        const auto allowed = LAYER_MAY_INCLUDE.find(layer);
        if (allowed == LAYER_MAY_INCLUDE.end()) {
            problems.push_back(file.relative.string() + ": folder '" + layer + "' has no row in the layer table");
            continue;
        }
        std::istringstream lines(file.text);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, include_line))
                continue;
            const std::string target = included_layer(file, match[1]);
            if (target.empty())
                problems.push_back(file.relative.string() + ": includes \"" + match[1].str() + "\", no file of ours");
            else if (target != layer && allowed->second.count(target) == 0)
                problems.push_back(file.relative.string() + ": includes \"" + match[1].str() + "\" from " +
                                   target + ", which is not below " + layer);
        }
    }
    return problems;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The code without its comments and its string and character literals
// (newlines kept, so line numbers stay).
std::string code_only(const std::string& text)
{
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            code += '\n';
        } else if (c == '/' && next == '*') {
            for (i += 2; i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'); ++i)
                if (text[i] == '\n')
                    code += '\n';
            ++i;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\')
                    ++i;
            code += ' ';
        } else {
            code += c;
        }
    }
    return code;
}

// "file:line: ..." for every catch-all handler and every noexcept.
std::vector<std::string> swallowing_code(const std::vector<SourceFile>& files)
{
    static const std::regex catch_all(R"(\bcatch\s*\(\s*\.\.\.\s*\))");
    static const std::regex no_except(R"(\bnoexcept\b)");
    std::vector<std::string> problems;
    for (const SourceFile& file : files) {
        std::istringstream lines(code_only(file.text));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const std::string where = file.relative.string() + ":" + std::to_string(number) + ": ";
            if (std::regex_search(line, catch_all))
                problems.push_back(where + "catch (...)");
            if (std::regex_search(line, no_except))
                problems.push_back(where + "noexcept");
        }
    }
    return problems;
}

// "file:line: ..." for every call that changes the process's current
// directory: chdir and its kin, SetCurrentDirectory, and
// std::filesystem::current_path given anything but an error code (`ec`).
std::vector<std::string> directory_changes(const std::vector<SourceFile>& files)
{
    static const std::regex change(
        R"(\b(f|_w?)?chdir\s*\(|\bSetCurrentDirectory|\bcurrent_path\s*\((?!\s*(ec)?\s*\)))");
    std::vector<std::string> problems;
    for (const SourceFile& file : files) {
        std::istringstream lines(code_only(file.text));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            std::smatch match;
            if (std::regex_search(line, match, change))
                problems.push_back(file.relative.string() + ":" + std::to_string(number) + ": " +
                                   match[0].str());
        }
    }
    return problems;
}

// Every source of ours, in every layer and beside them.
std::vector<SourceFile> every_source()
{
    return sources_under({"platform", "core", "gfx", "scenes", "demo", "run", "displays", "datamaker", "host",
                          "web", "tools", "tests", "bench", "fuzz"});
}

}  // namespace

TEST(SourceLayers, TheDocumentsLayerTableIsRead)
{
    // The table's rows chain down: the window may include the headless
    // display's files and the logic's, the logic nothing above it.
    ASSERT_EQ(LAYER_MAY_INCLUDE.count("displays/window"), 1u) << "no layer table in docs/ARCHITECTURE.md";
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("displays/window"),
              (std::set<std::string>{"displays", "displays/headless", "displays/study", "run", "demo", "scenes",
                                     "gfx", "core", "platform"}));
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("platform"), std::set<std::string>{});
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("gfx"), (std::set<std::string>{"core", "platform"}));
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("web").count("datamaker"), 1u);
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("web").count("host"), 0u);
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("bench").count("tests"), 1u);
    EXPECT_EQ(LAYER_MAY_INCLUDE.at("bench").count("host"), 1u);
    // A row's own cells: "nothing of ours" names no folder.
    const auto parsed = layer_table("x\n| folder | CMake target | what | may include |\n|---|---|---|---|\n"
                                    "| `a/` | `t` | what `b/` is | nothing of ours |\n"
                                    "| `b/` | `t` | b | `a/`, `c/` |\n| `c/` | `t` | c | `d/` |\n\nafter\n| `e/` | | | `a/` |\n");
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed.at("a"), std::set<std::string>{});
    EXPECT_EQ(parsed.at("b"), (std::set<std::string>{"a", "c", "d"}));
}

TEST(SourceLayers, EveryIncludeOfOursRunsDownTheLayers)
{
    const auto files = every_source();
    ASSERT_GT(files.size(), 100u) << "no sources found under " << source_root;
    EXPECT_EQ(joined(include_violations(files)), "");
}

TEST(SourceLayers, AnIncludeUpTheLayersIsFound)
{
    // gfx/palette.h once included the spine's video header: the check must
    // name such an include, and a header that does not exist.
    const std::vector<SourceFile> files{
        {"gfx/palette.h", "#include \"demo/demo.h\"\n#include \"core/video.h\"\n"},
        {"core/video.h", "  #  include \"gfx/blit.h\"\n#include <vector>\n"},
        {"platform/vga_device.h", "#include \"core/no_such_file.h\"\n"},
        {"scenes/swarm/swarm.h", "#include \"swarm_ops.h\"\n"},
    };
    EXPECT_EQ(joined(include_violations(files)),
              "gfx/palette.h: includes \"demo/demo.h\" from demo, which is not below gfx\n"
              "core/video.h: includes \"gfx/blit.h\" from gfx, which is not below core\n"
              "platform/vga_device.h: includes \"core/no_such_file.h\", no file of ours\n");
}

// The session stops the demo logic by throwing from its waits (the status
// port's reads and delay_ms). A catch-all on the way would swallow the stop,
// and a noexcept function on the way would end the program.
TEST(SourceRules, NothingBetweenTheLogicAndItsWaitsSwallowsAStop)
{
    const auto files = sources_under({"platform", "core", "gfx", "scenes", "demo"});
    ASSERT_GT(files.size(), 40u) << "no sources found under " << source_root;
    EXPECT_EQ(joined(swallowing_code(files)), "");
}

TEST(SourceRules, CatchAllsAndNoexceptAreFoundOutsideCommentsAndStrings)
{
    const std::vector<SourceFile> files{
        {"scenes/swarm/a.cpp", "void f() noexcept;\ntry { g(); } catch ( ... ) {}\n"},
        {"gfx/b.cpp", "// catch (...) in a comment\n/* noexcept\n */ const char* s = \"noexcept\";\n"
                      "catch (const Error&) {}\nbool noexcept_free;\nint x = 1; void h() noexcept(true);\n"},
    };
    EXPECT_EQ(joined(swallowing_code(files)),
              "scenes/swarm/a.cpp:1: noexcept\n"
              "scenes/swarm/a.cpp:2: catch (...)\n"
              "gfx/b.cpp:6: noexcept\n");
}

// The current directory is the user's: relative output paths are relative
// to it, and the logic's data files come through platform_open_data().
TEST(SourceRules, NothingChangesTheCurrentDirectory)
{
    const auto files = every_source();
    ASSERT_GT(files.size(), 100u) << "no sources found under " << source_root;
    EXPECT_EQ(joined(directory_changes(files)), "");
}

TEST(SourceRules, DirectoryChangesAreFoundOutsideCommentsAndStrings)
{
    const std::vector<SourceFile> files{
        {"run/a.cpp", "chdir(dir);\nif (fchdir(fd) != 0) {}\n_wchdir(wide);\nSetCurrentDirectoryW(w);\n"},
        {"tests/b.cpp", "fs::current_path(dir);\nstd::filesystem::current_path(dir, ec);\n"
                        "const auto here = fs::current_path();\nconst auto there = fs::current_path(ec);\n"
                        "// chdir(dir) in a comment\nconst char* s = \"chdir(\";\nmy_chdir_count = 1;\n"},
    };
    EXPECT_EQ(joined(directory_changes(files)),
              "run/a.cpp:1: chdir(\n"
              "run/a.cpp:2: fchdir(\n"
              "run/a.cpp:3: _wchdir(\n"
              "run/a.cpp:4: SetCurrentDirectory\n"
              "tests/b.cpp:1: current_path(\n"
              "tests/b.cpp:2: current_path(\n");
}
