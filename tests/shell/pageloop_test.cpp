// The page loop over a table of pages it is handed: which routine runs for which move, and
// the shell's own steps around them, with stand-in pages that only record their call.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <kova/kovad.h>

#include "pages/ppsdisp.h"
#include "shell/ppsdemo.h"
#include "tests/support/shelltest.h"

using namespace kovademo;
using namespace kovatest;

namespace {

// The pages called, in order, and the previous page each saw.
struct Call {
    int page;
    int previous;
    friend bool operator==(const Call&, const Call&) = default;
};
void PrintTo(const Call& call, std::ostream* os) {
    *os << "page " << call.page << " after " << call.previous;
}
std::vector<Call> calls;

const std::string comment = "     This is the number of the last page viewed.";

template <int N> void recordingPage(Shell& s) {
    calls.push_back({N, s.state.previousPage});
}

// The tutorial's own rows, each with a stand-in routine that records its call.
template <std::size_t... N> std::vector<Page> recordingRows(std::index_sequence<N...>) {
    const PageTable real = pageTable();
    return {Page{real[N].title, recordingPage<int(N) + 1>, real[N].steps}...};
}
const std::vector<Page> recordingTable = recordingRows(std::make_index_sequence<35>{});

class PageLoopTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        calls.clear();
    }
    int run(PageTable pages) {
        const int status = runDemo(shell, pages);
        EXPECT_TRUE(scriptFinished()) << "the shell quit with scripted keys left";
        return status;
    }
    // The "Page Number" entry of the settings file, as the exit sequence saved it.
    static std::string savedPage() {
        std::string entry;
        kova::GPPS("Main", "Page Number", "", entry, "kovademo.ini");
        return entry;
    }
};

// Catches the loop calling a routine other than the table's entry for the page, or paging
// past the ends: PageUp on page 1 and PageDown on page 35 stay, page 1 and page 35 are not
// drawn again while the user stays on them.
TEST_F(PageLoopTest, RunsTheTableEntryOfEachPageItMovesTo) {
    writeFile("kovademo.ini", "[Main]\r\nPage Number=34\r\n");
    press(pageDown); // 34 -> 35
    press(pageDown); // stays on 35, not drawn again
    press(pageUp);   // 34
    press(esc);
    EXPECT_EQ(run(recordingTable), 0);
    EXPECT_EQ(calls, (std::vector<Call>{{34, 0}, {35, 34}, {34, 35}}));
    EXPECT_EQ(savedPage(), " 34" + comment);

    calls.clear();
    writeFile("kovademo.ini", "[Main]\r\nPage Number=2\r\n");
    press(pageUp); // 1
    press(pageUp); // stays on 1, not drawn again
    press(pageDown);
    press(esc);
    run(recordingTable);
    EXPECT_EQ(calls, (std::vector<Call>{{2, 0}, {1, 2}, {2, 1}}));
}

// Catches the shell's own step of page 1 lost when the table supplies the page: the
// scratch file is emptied after page 1's routine, whatever the routine is.
TEST_F(PageLoopTest, PageOneStepEmptiesTheScratchFileAfterTheRoutine) {
    writeFile("test.ini", "[Old]\r\nx=1\r\n");
    std::vector<Page> pages = recordingTable;
    pages[0].routine = [](Shell&) { EXPECT_EQ(readFile("test.ini"), "[Old]\r\nx=1\r\n"); };
    press(esc);
    run(pages);
    EXPECT_EQ(readFile("test.ini"), "");
}

// Catches a page with no routine being skipped or crashing instead of ending the loop,
// and the settings not saved on that way out.
TEST_F(PageLoopTest, APageWithoutARoutineEndsTheTutorial) {
    std::vector<Page> pages = recordingTable;
    pages[2].routine = nullptr;
    writeFile("kovademo.ini", "[Main]\r\nPage Number=2\r\n");
    press(pageDown); // to page 3, which has no routine
    EXPECT_EQ(run(pages), 0);
    EXPECT_EQ(calls, (std::vector<Call>{{2, 0}}));
    EXPECT_EQ(savedPage(), " 2" + comment);
}

// Catches steps or the page count tied to page numbers instead of the table: in a table
// of three pages, the second empties the scratch file and the third holds it, the status
// line counts three pages and PageDown on the third stays there.
TEST_F(PageLoopTest, StepsAndThePageCountComeFromTheTable) {
    writeFile("test.ini", "[Old]\r\nx=1\r\n");
    const Page pages[] = {
        {"one", recordingPage<1>},
        {"two", recordingPage<2>, ShellSteps::emptyScratchFile},
        {"three",
         [](Shell& s) {
             recordingPage<3>(s);
             // The held file answers for whatever file a call names.
             kova::WPPS("New", "y", "2", "elsewhere.ini");
         },
         ShellSteps::holdScratchFile},
    };
    press(pageDown, [this] { EXPECT_EQ(readFile("test.ini"), "[Old]\r\nx=1\r\n"); });
    press(pageDown, [this] { EXPECT_EQ(readFile("test.ini"), ""); });
    press(pageDown, [this] { EXPECT_EQ(screenRow(25).substr(67), "│  3 of  3"); });
    press(esc);
    run(pages);
    EXPECT_EQ(calls, (std::vector<Call>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_EQ(readFile("test.ini"), "[New]\r\ny=2\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists("elsewhere.ini"));
    EXPECT_EQ(savedPage(), " 3" + comment);
}

} // namespace
