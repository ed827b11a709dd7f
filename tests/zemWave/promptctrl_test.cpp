// The Prompt control as a host meets it: created, activated in place, driven through its
// dispatch interface and by mouse, offscreen, with the module's engine on the null output.
#include "zemWave/playerctrl.h"
#include "zemWave/promptctrl.h"

#include "zemWave/engine/commandids.h"
#include "zemWave/engine/enginerig.h"
#include "support/scratch.h"

#include "KelFrame/kelfe_scaleslider.h"
#include "KelFrame/kelfe_waveprompt.h"
#include "com/host.h"
#include "ui/application.h"
#include "ui/messagebox.h"
#include "ui/testhooks.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace zem;

CZemWaveModule theModule;

class PromptCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host's window procedure only notes that a WM_USER has reached it; Settle posts that
        // message behind pending work and pumps until the flag is set, so a set flag means
        // everything queued ahead of it has been dispatched.
        const auto hostProc = [this](HWND, UINT message, WPARAM, LPARAM) {
            drained_ = drained_ || message == WM_USER;
            return LRESULT{0};
        };
        host_ = CreateWindow(hostProc, WS_VISIBLE, 0, 0, 400, 300);
        control_ = new CPromptCtrl(nullptr);
        // Adopt takes over the reference from new without adding one; the site rectangle covers
        // the whole 400 by 300 host, so the control fills it.
        auto site = ComPtr<ControlSite>::Adopt(new ControlSite(host_, {0, 0, 400, 300}));
        // In-place activation builds the control's frames inside the host; Rows, Row and
        // GetMainFrame all depend on it, and a failed assertion here stops the test body from
        // running.
        ASSERT_EQ(control_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.Get(), nullptr, nullptr), S_OK);
        engine_ = theModule.App().GetEngine();
        // Message boxes are caught instead of shown: each text goes into boxes_ and is answered
        // with IDOK, so nothing blocks the offscreen run and tests can compare the texts.
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            boxes_.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // Both hooks are cleared before the fixture goes, so no later test calls into a lambda
        // that captured this destroyed fixture.
        SetMessageBoxHook({});
        SetMenuHook({});
        control_->Release();
        DestroyWindow(host_);
    }

    VARIANT Call(const char* name, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_METHOD)
    {
        VARIANT result;
        std::string error;
        // On failure the dispatcher's error text is attached to the expectation.
        EXPECT_EQ(DispatchCall(control_, name, flags, std::move(args), &result, &error), S_OK) << error;
        return result;
    }
    // The engine has done what was posted to it, and the control has had its notifications.
    void Settle()
    {
        std::promise<void> done;
        auto handled = done.get_future();
        // The worker signals the promise once it reaches this task, so a ready future within
        // kPatience shows the engine got past what was posted before it.
        ASSERT_TRUE(engine_->RunOnWorker([&done] { done.set_value(); }));
        ASSERT_EQ(handled.wait_for(enginetest::kPatience), std::future_status::ready);
        // Behind what the engine posted, then behind the rebuild the control posts itself.
        for (int round = 0; round < 2; ++round) {
            // Round one lands behind the engine's notifications; handling them makes the control
            // post its own rebuild, which round two's WM_USER then lands behind.
            drained_ = false;
            ASSERT_TRUE(PostMessage(host_, WM_USER, 0, 0));
            ASSERT_TRUE(PumpMessagesUntil([this] { return drained_; }, 20000));
        }
        // Pending invalid regions are painted now, so GrabWindow captures current pixels.
        UpdateWindow(host_);
    }
    // Returns -1 when there is no rows frame, e.g. after the host window is gone, which keeps that
    // case apart from a frame with zero rows.
    int Rows() const { return control_->GetRowsFrame() ? control_->GetRowsFrame()->GetRowCount() : -1; }
    CKelFE_WavePrompt* Row(int index) const
    {
        // Rows are found by cell name, so index 2 looks up "c0r2"; the cast yields null for any
        // element that is not a CKelFE_WavePrompt.
        return dynamic_cast<CKelFE_WavePrompt*>(control_->GetRowsFrame()->FindElementByCell("c0r" + std::to_string(index)));
    }

    HWND host_ = nullptr;
    bool drained_ = false;
    CPromptCtrl* control_ = nullptr;
    MyFMODEngine* engine_ = nullptr;
    std::vector<std::string> boxes_;
};

TEST_F(PromptCtrl, RowsPerViewMarkedColourClickToSeekAndTheMenu)
{
    static const std::string folder = zemtest::NewFolder("prompt");
    void* made = nullptr;
    ASSERT_EQ(CPlayerCtrl::Create(nullptr, IID_IDispatch, &made), S_OK);
    const auto player = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(made));
    EXPECT_EQ(theModule.App().GetEngine(), engine_) << "one engine for both controls";
    // Files 0 and 2 share a group and file 1 is alone in the other, giving three files in two
    // groups.
    const char* groups[] = {"A", "B", "A"};
    std::vector<FileHandle> files;
    for (int i = 0; i < 3; ++i) {
        const std::string path = enginetest::WriteTone(folder + "/r" + std::to_string(i) + ".wav", 440, 2000);
        files.push_back(FileHandle(Call("AddFile", {VARIANT::Bstr(path)}).lVal));
        ASSERT_NE(files.back(), 0u);
        // The seconds digit is '0' + 2 * i, so the three files start 0, 2 and 4 seconds into the
        // same minute.
        const std::string info = std::string("<i><starttime>2024-03-05 10:00:0") + char('0' + 2 * i) +
                                 ".000</starttime><group>" + groups[i] + "</group></i>";
        ASSERT_EQ(DispatchCall(player.Get(), "SetFileInfo",
                               DISPATCH_METHOD, {VARIANT::I4(int32_t(files.back())), VARIANT::Bstr(info)}, nullptr),
                  S_OK);
    }
    // The same path again yields handle 0 and exactly one message box, as the check on boxes_
    // shows.
    EXPECT_EQ(Call("AddFile", {VARIANT::Bstr(folder + "/r0.wav")}).lVal, 0) << "already queued";
    EXPECT_EQ(boxes_, std::vector<std::string>{"AddFileFailed"});
    Settle();
    EXPECT_EQ(Call("GetFileCount").iVal, 3);
    // Index 3 is past the three files and gives 0, while index 1 gives the second handle, so
    // indices count from zero.
    EXPECT_EQ(Call("GetFileHandle", {VARIANT::I2(3)}).lVal, 0);
    EXPECT_EQ(FileHandle(Call("GetFileHandle", {VARIANT::I2(1)}).lVal), files[1]);

    {
        // A Prompt made after the files were placed has missed their notification: its ruler
        // still shows their timeline in clock times from the start.
        const HWND host = CreateWindow([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; }, WS_VISIBLE, 0, 0, 400, 300);
        // This control is created after Settle, so none of the file notifications reached it; the
        // ruler's range must still equal the engine's start and end.
        auto* late = new CPromptCtrl(nullptr);
        auto site = ComPtr<ControlSite>::Adopt(new ControlSite(host, {0, 0, 400, 300}));
        EXPECT_EQ(late->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.Get(), nullptr, nullptr), S_OK);
        auto* ruler = late->GetMainFrame()
                          ? dynamic_cast<CKelFE_ScaleSlider*>(late->GetMainFrame()->FindElementByName("Measure_TimeRuler"))
                          : nullptr;
        EXPECT_NE(ruler, nullptr);
        if (ruler) {
            GrabWindow(ruler->GetSafeHwnd());
            EXPECT_EQ(ruler->GetUnitLabel(), "hms(a)");
            SysTime start, end;
            ruler->GetTimeRange(start, end);
            EXPECT_EQ(start.Compare(engine_->GetStartTime()), 0);
            EXPECT_EQ(end.Compare(engine_->GetEndTime()), 0);
        }
        late->Release();
        DestroyWindow(host);
    }

    // The expected counts match one row, one row per file, and one row per distinct group.
    for (const auto& [mode, rows] : {std::pair{1, 1}, {2, 3}, {3, 2}}) {
        Call("ViewMode", {VARIANT::I2(int16_t(mode))}, DISPATCH_PROPERTYPUT);
        Call("Redraw");
        EXPECT_EQ(Rows(), rows) << "view " << mode;
    }

    Call("ViewMode", {VARIANT::I2(2)}, DISPATCH_PROPERTYPUT);
    Call("Redraw");
    // Marking comes from the engine side here; Settle lets the notification reach and repaint the
    // row.
    engine_->SetFileMarked(files[1], true);
    Settle();
    // A row at least 100 wide makes the pixel shares below meaningful.
    ASSERT_GT(Row(1)->GetInnerRect().right - Row(1)->GetInnerRect().left, 100);
    const WindowImage marked = GrabWindow(Row(1)->GetSafeHwnd());
    const WindowImage plain = GrabWindow(Row(0)->GetSafeHwnd());
    // The share is the fraction of pixels exactly equal to kMarkedRowBackground: over 30% for the
    // marked row, under 1% for the plain one.
    const auto share = [](const WindowImage& image) {
        return double(std::count(image.pixels.begin(), image.pixels.end(), kMarkedRowBackground)) / image.pixels.size();
    };
    EXPECT_GT(share(marked), 0.3);
    EXPECT_LT(share(plain), 0.01) << "a few glyph pixels at most";

    // The click lands in the centre of the second text flag of row 0.
    const RECT flag = Row(0)->GetTextFlags().at(1)->rect;  // "Mark."
    ASSERT_TRUE(SimulateMouse(Row(0)->GetSafeHwnd(), WM_LBUTTONDOWN, (flag.left + flag.right) / 2,
                              (flag.top + flag.bottom) / 2, MK_LBUTTON));
    Settle();
    EXPECT_TRUE(engine_->IsFileMarked(files[0]));
    EXPECT_FALSE(engine_->IsFileMarked(files[1])) << "marking one file unmarks the others";

    CKelFE_WavePrompt* row = Row(2);
    const RECT inner = row->GetInnerRect();
    const int width = inner.right - inner.left;
    // A click a quarter of the way across a row is expected to seek to a quarter of the engine's
    // whole span, not just that file's length; the tolerance is one pixel's worth plus 1, so a
    // span of 6000 and a width of 300 allow ±21.
    const int x = inner.left + width / 4;
    const int y = (inner.top + inner.bottom) / 2;
    ASSERT_TRUE(SimulateMouse(row->GetSafeHwnd(), WM_LBUTTONDOWN, x, y, MK_LBUTTON));
    ASSERT_TRUE(SimulateMouse(row->GetSafeHwnd(), WM_LBUTTONUP, x, y, 0));
    Settle();
    const double span = engine_->GetEndTime().DiffMs(engine_->GetStartTime());
    EXPECT_NEAR(engine_->GetPosition(), span / 4, span / width + 1);

    // Eight short files are added, for eleven in all.
    for (int i = 3; i < 11; ++i)
        ASSERT_NE(Call("AddFile", {VARIANT::Bstr(enginetest::WriteTone(folder + "/r" + std::to_string(i) + ".wav", 440, 100))}).lVal, 0);
    Settle();  // each added file rebuilds the rows, which would drop a command still posted to one
    Call("ViewMode", {VARIANT::I2(3)}, DISPATCH_PROPERTYPUT);
    Call("Redraw");
    // kMenuFailed stays unless a submenu labelled "Ansicht" is found, which keeps that case apart
    // from any real menu state.
    UINT fileView = kMenuFailed;
    std::string first;
    // The hook records the first top-level label and the state of kCmdFileView, then returns
    // kCmdSumView as if the user had picked it.
    SetMenuHook([&](HMENU menu) -> uintptr_t {
        first = GetMenuString(menu, 0, MF_BYPOSITION);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            if (GetMenuString(menu, UINT(i), MF_BYPOSITION) == "Ansicht")
                fileView = GetMenuState(GetSubMenu(menu, i), kCmdFileView, MF_BYCOMMAND);
        }
        return kCmdSumView;
    });
    ASSERT_TRUE(SimulateMouse(Row(0)->GetSafeHwnd(), WM_RBUTTONDOWN, x, y, MK_RBUTTON));
    Settle();  // the chosen command
    Settle();  // the rebuild it asks for
    EXPECT_EQ(first, "Kanal");
    ASSERT_NE(fileView, kMenuFailed);
    EXPECT_EQ(fileView & MF_GRAYED, MF_GRAYED);
    // Choosing kCmdSumView switches to view mode 1, which shows a single row.
    EXPECT_EQ(control_->GetViewMode(), 1) << "Summenansicht chosen";
    EXPECT_EQ(Rows(), 1);

    Call("AddFilesFromControl", {VARIANT::I4(1)});
    // The call is answered with a message box, which is checked as the latest text.
    EXPECT_EQ(boxes_.back(), "Function not implemented");
}

// A person closed the host's window while the page's script still holds the control: the
// frame went with its window, and every later call, as the script goes on, is harmless.
TEST_F(PromptCtrl, CallsAfterTheHostDestroyedItsWindowAreHarmless)
{
    void* made = nullptr;
    ASSERT_EQ(CPlayerCtrl::Create(nullptr, IID_IDispatch, &made), S_OK);
    const auto player = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(made));
    const std::string path = enginetest::WriteTone(zemtest::NewFolder("closed") + "/r.wav", 440, 500);
    const FileHandle file = FileHandle(Call("AddFile", {VARIANT::Bstr(path)}).lVal);
    ASSERT_NE(file, 0u);
    ASSERT_EQ(DispatchCall(player.Get(), "SetFileInfo", DISPATCH_METHOD,
                           {VARIANT::I4(int32_t(file)),
                            VARIANT::Bstr("<i><starttime>2024-03-05 10:00:00.000</starttime><group>A</group></i>")},
                           nullptr),
              S_OK);
    Settle();
    // Both checks show that the frame was built and the engine holds audio before the window is
    // destroyed.
    ASSERT_NE(control_->GetMainFrame(), nullptr);
    ASSERT_GT(engine_->GetLength(), 0u);

    // Destroying the host takes the control's frames with it; every Call below still has to return
    // S_OK.
    DestroyWindow(host_);
    EXPECT_EQ(control_->GetMainFrame(), nullptr);
    EXPECT_EQ(control_->GetRowsFrame(), nullptr);
    Call("Redraw");
    Call("ViewMode", {VARIANT::I2(1)}, DISPATCH_PROPERTYPUT);
    Call("Redraw");
    // The file list outlives the window, so the count is still one.
    EXPECT_EQ(Call("GetFileCount").iVal, 1);
    Call("RemoveAllFiles");
}

}  // namespace
