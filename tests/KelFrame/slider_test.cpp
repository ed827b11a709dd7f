// The slider: value and pixel mapping with snapping, mouse and key reports, mark jumps, the
// set-mark dialog and what the thumb and marks look like.
#include "kelframetest.h"

#include "KelFrame/kelbitmaps.h"
#include "KelFrame/kelfe_slider.h"
#include "ui/input.h"
#include "ui/messagebox.h"
#include "ui/modaldialog.h"

using namespace kftest;

namespace {

// Background colour of every slider built here; the pixel test expects it wherever neither thumb
// nor mark is drawn.
constexpr COLORREF kBack = RGB(0, 0x97, 0x4b);

// Each test builds its slider on the fixture's frame and reads the slider's reports back from the
// log of the linked window.
class SliderTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        RegisterKelBitmaps();
        UseOneCell();
        // Every slider made by Slider() reports to this window, so its notifications land in log_,
        // where Codes() reads them.
        linked_ = log_.Window();
    }
    void TearDown() override
    {
        // Clears the hook set by the set-mark test, whose lambda captures that test's locals by
        // reference and must not outlive them.
        SetModalDialogHook({});
        FrameFixture::TearDown();
    }
    // A slider over the whole frame (201 x 100) with the player's borders: inner x 3..200.
    CKelFE_Slider* Slider(int32_t minimum, int32_t maximum, int32_t step, uint32_t style = KFS_THUMB_RECT_SOLID)
    {
        auto* slider = new CKelFE_Slider(frame_, style);
        frame_->AddElement(slider);
        slider->SetCell("C00R00");
        slider->SetBkColor(kBack);
        slider->SetBorderOuter(2, 4, 0, 2, 0, 0, 0, -1);
        slider->SetBorderInner(1, 0, 1, 1, RGB(192, 192, 192), 0, 0, -1);
        slider->SetRange(minimum, maximum);
        slider->SetStep(step);
        slider->AddLinkedWindow(linked_);
        frame_->ShowLayout();
        Settle();
        slider->SetThumbSize(32, 16);
        return slider;
    }
    // The cases read code 1 as a press, 2 as a drag or key repeat and 3 as a release, as the drag
    // test pairs kDrag and kRelease with them.
    std::vector<WPARAM> Codes() const
    {
        std::vector<WPARAM> codes;
        for (const auto& e : log_.Of(KFE_NOTIFY))
            codes.push_back(e.wParam);
        return codes;
    }

    HWND linked_ = nullptr;
};

TEST_F(SliderTest, MapsValuesToPixelsAndBack)
{
    struct Case {
        int32_t minimum, maximum, step;
        bool toPixel;
        int32_t in, out;
    };
    // Value to pixel is expected to clamp and truncate: 128 of 0..255 gives 3 + 128*197/255 = 3 +
    // 98.9, pixel 101. Pixel to value rounds to nearest: pixel 101 gives 98*255/197 = 126.9, so
    // 127, and with step 10 it rises to 130. Step 25 turns 99 into 100 and 56 into 75. Pixels
    // within 16 of either inner end (up to 19, from 184) give that end of the range.
    const Case cases[] = {
        {0, 255, 1, true, 0, 3},       {0, 255, 1, true, 255, 200},  {0, 255, 1, true, 128, 101},
        {0, 255, 1, true, -5, 3},      {0, 255, 1, true, 300, 200},  {0, 255, 1, false, 101, 127},
        {0, 255, 1, false, 13, 0},     {0, 255, 1, false, -20, 0},   {0, 255, 1, false, 184, 255},
        {0, 255, 1, false, 183, 233},  {0, 255, 10, false, 101, 130}, {0, 255, 10, false, 196, 255},
        {33, 300, 1, true, 33, 3},     {33, 300, 1, true, 300, 200}, {33, 300, 1, true, 100, 52},
        {33, 300, 1, true, 10, 3},     {33, 300, 1, false, 52, 99},  {33, 300, 1, false, 19, 33},
        {33, 300, 1, false, 20, 56},   {33, 300, 1, false, 184, 300}, {33, 300, 25, false, 52, 100},
        {33, 300, 25, false, 20, 75},
    };
    // Range 0..1 only lays the slider out; each case sets its own range and step before mapping.
    CKelFE_Slider* slider = Slider(0, 1, 1);
    ASSERT_EQ(slider->GetInnerRect().left, 3);
    ASSERT_EQ(slider->GetInnerRect().right, 200);
    for (const Case& c : cases) {
        slider->SetRange(c.minimum, c.maximum);
        slider->SetStep(c.step);
        const int32_t got = c.toPixel ? slider->ValueToPixel(c.in) : slider->PixelToValue(c.in);
        EXPECT_EQ(got, c.out) << c.minimum << ".." << c.maximum << " step " << c.step << (c.toPixel ? " value " : " pixel ")
                              << c.in;
    }
}

TEST_F(SliderTest, EmptyRangeAndZeroStepDoNotDivideByZero)
{
    // Range 5..5 spans nothing, yet every mapping returns a number: the left edge 3, 0 percent,
    // and for percents the plain inner width, 50% of 197 being 98.
    CKelFE_Slider* slider = Slider(5, 5, 1);
    EXPECT_EQ(slider->ValueToPixel(5), 3);
    EXPECT_EQ(slider->PercentOf(5), 0.0);
    EXPECT_EQ(slider->PercentToPixel(50.0), 3 + 98);
    EXPECT_EQ(slider->PercentToPixel(150.0), 200);
    EXPECT_EQ(slider->PixelToValue(100), 5);
    // 9 lies outside 5..5 and is clamped to 5.
    slider->SetValue(9, KFE_NONE);
    EXPECT_EQ(slider->GetValue(), 5);

    slider->SetRange(0, 1);
    // A step of 5 over a range of width 1 reads back as 0, and the keys still report press, repeat
    // and release with it.
    slider->SetStep(5);
    EXPECT_EQ(slider->GetStep(), 0);
    slider->SetValue(1, KFE_NONE);
    SimulateKey(slider->GetSafeHwnd(), VK_LEFT, true);
    SimulateKey(slider->GetSafeHwnd(), VK_LEFT, true, true);
    SimulateKey(slider->GetSafeHwnd(), VK_LEFT, false);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(SliderTest, DragReportsPressDragAndReleaseOutsideAtTheClampedEnd)
{
    CKelFE_Slider* slider = Slider(0, 255, 1);
    const HWND hwnd = slider->GetSafeHwnd();
    // Pixel 101 is value 127 in 0..255.
    SimulateMouse(hwnd, WM_LBUTTONDOWN, 101, 50, MK_LBUTTON);
    SimulateMouse(hwnd, WM_MOUSEMOVE, 150, 50, MK_LBUTTON);
    Settle();  // the thumb is drawn with the value beside it
    EXPECT_EQ(slider->GetLastAction(), CKelFE_Slider::kDrag);
    // Released at x 400, past the inner right edge 200, so the position clamps to 200 and the
    // value to 255.
    SimulateMouse(hwnd, WM_LBUTTONUP, 400, 50, 0);
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_EQ(slider->GetLastAction(), CKelFE_Slider::kRelease);
    EXPECT_EQ(slider->GetPosition(), 200);
    EXPECT_EQ(slider->GetValue(), 255);

    // Cleared so that only the stray release below is checked.
    log_.entries.clear();
    SimulateMouse(hwnd, WM_LBUTTONUP, -30, 50, 0);  // no press before it
    EXPECT_TRUE(Codes().empty());
}

TEST_F(SliderTest, HeldArrowKeyStepsFartherWithEachRepeat)
{
    CKelFE_Slider* slider = Slider(0, 100, 10);
    slider->SetValue(20, KFE_NONE);
    const HWND hwnd = slider->GetSafeHwnd();
    // The first key-down reports a press but moves nothing; only repeats step.
    SimulateKey(hwnd, VK_RIGHT, true);
    EXPECT_EQ(slider->GetValue(), 20);
    std::vector<int32_t> values;
    // Each repeat moves one step more than the last (10, 20, 30), so 20 becomes 30, 50, 80.
    for (int i = 0; i < 3; ++i) {
        SimulateKey(hwnd, VK_RIGHT, true, true);
        values.push_back(slider->GetValue());
    }
    SimulateKey(hwnd, VK_RIGHT, false);
    EXPECT_EQ(values, (std::vector<int32_t>{30, 50, 80}));
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{1, 2, 2, 2, 3}));

    // A new key starts the count afresh: its single repeat moves one step, 80 to 70.
    SimulateKey(hwnd, VK_LEFT, true);
    SimulateKey(hwnd, VK_LEFT, true, true);
    EXPECT_EQ(slider->GetValue(), 70);
    SimulateKey(hwnd, VK_LEFT, false);
}

TEST_F(SliderTest, MarkJumps)
{
    struct Case {
        std::vector<int32_t> marks;
        int32_t from;
        uintptr_t command;
        int32_t to;  // -1: the thumb stays
    };
    // Marks are added out of order. Next goes to the nearest mark above the value and previous to
    // one below it, with a mark equal to the value passed over (50 goes back to 20). Only a move
    // reports, and only with code 3.
    const Case cases[] = {
        {{70, 20, 50}, 35, ID_KFE_NEXTMARK, 50},
        {{70, 20, 50}, 35, ID_KFE_PREVMARK, 20},
        {{70, 20, 50}, 50, ID_KFE_PREVMARK, 20},
        {{70, 20, 50}, 90, ID_KFE_NEXTMARK, -1},
        {{70, 20, 50}, 90, ID_KFE_PREVMARK, 70},  // right of the last mark
        {{70, 20, 50}, 10, ID_KFE_PREVMARK, 20},
        {{40}, 80, ID_KFE_PREVMARK, 40},          // a single mark
        {{40}, 10, ID_KFE_PREVMARK, -1},
        {{}, 50, ID_KFE_PREVMARK, -1},
    };
    CKelFE_Slider* slider = Slider(0, 100, 1);
    for (const Case& c : cases) {
        // Empties the marks left by the previous case.
        slider->SetMarks(nullptr);
        for (int32_t mark : c.marks)
            slider->AddMark(mark);
        slider->SetValue(c.from, KFE_NONE);
        // Cleared after SetValue so that only the command's own reports are compared.
        log_.entries.clear();
        SendMessage(slider->GetSafeHwnd(), WM_COMMAND, c.command, 0);
        const bool moves = c.to != -1;
        EXPECT_EQ(slider->GetValue(), moves ? c.to : c.from) << c.from << " command " << c.command;
        EXPECT_EQ(Codes(), moves ? std::vector<WPARAM>{3} : std::vector<WPARAM>{}) << c.from;
    }
}

TEST_F(SliderTest, ControlArrowsJumpBetweenMarksEvenWithKeysOff)
{
    CKelFE_Slider* slider = Slider(0, 100, 1);
    // Keyboard input is off; only the arrows with Control held still act.
    slider->EnableKeyboardInput(0);
    for (int32_t mark : {70, 20, 50})
        slider->AddMark(mark);
    slider->SetValue(35, KFE_NONE);
    const HWND hwnd = slider->GetSafeHwnd();
    SimulateKey(hwnd, VK_CONTROL, true);
    SimulateKey(hwnd, VK_RIGHT, true);
    EXPECT_EQ(slider->GetValue(), 50);
    SimulateKey(hwnd, VK_LEFT, true);
    EXPECT_EQ(slider->GetValue(), 20);
    SimulateKey(hwnd, VK_CONTROL, false);
    SimulateKey(hwnd, VK_RIGHT, true, true);  // keys off: a plain step does nothing
    EXPECT_EQ(slider->GetValue(), 20);
    SimulateKey(hwnd, VK_RIGHT, false);  // key-ups report nothing with keys off
    SimulateKey(hwnd, VK_LEFT, false);
    // Each mark jump reports a single release code, and nothing else is reported.
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{3, 3}));
}

// Ctrl+Right and Ctrl+Left while the mouse holds the thumb: the slider stays held (the jump is
// a drag) and the release ends at the mark, unless the mouse moved the thumb again after it.
TEST_F(SliderTest, ControlArrowsWhileTheMouseHoldsTheThumbEndAtTheRelease)
{
    const struct {
        int moveTo;  // 0: no move after the jump
        UINT key;
        int32_t released;
    } cases[] = {{0, VK_RIGHT, 50}, {0, VK_LEFT, 20}, {150, VK_RIGHT, 35}};
    CKelFE_Slider* slider = Slider(0, 100, 1);
    for (int32_t mark : {70, 20, 50})
        slider->AddMark(mark);
    const HWND hwnd = slider->GetSafeHwnd();
    for (const auto& c : cases) {
        log_.entries.clear();
        // Pixel 72 is (72 - 3)*100/197 = 35.0.
        SimulateMouse(hwnd, WM_LBUTTONDOWN, 72, 50, MK_LBUTTON);  // about 35
        SimulateKey(hwnd, VK_CONTROL, true);
        SimulateKey(hwnd, c.key, true);
        SimulateKey(hwnd, c.key, false);
        SimulateKey(hwnd, VK_CONTROL, false);
        if (c.moveTo)
            SimulateMouse(hwnd, WM_MOUSEMOVE, c.moveTo, 50, MK_LBUTTON);
        SimulateMouse(hwnd, WM_LBUTTONUP, 72, 50, 0);
        // The jump reports as a drag (2); a later mouse move adds another 2 before the release.
        const std::vector<WPARAM> expected = c.moveTo ? std::vector<WPARAM>{1, 2, 2, 3} : std::vector<WPARAM>{1, 2, 3};
        EXPECT_EQ(Codes(), expected) << c.moveTo;
        // Within 1 because 72 maps to about 35; after the move to 150, the release back at 72
        // decides the value.
        EXPECT_NEAR(slider->GetValue(), c.released, 1) << c.moveTo;
    }
}

TEST_F(SliderTest, DragTextIsPercentOnlyFromZero)
{
    struct Case {
        int32_t minimum, maximum, value;
        const char* text;
    };
    // From a minimum of 0 the text is a percent padded to two places: 128/255 is 50.2%, shown as
    // "50%", and 3/255 is 1.2%, shown as " 1%". Any other minimum shows the plain value.
    const Case cases[] = {{0, 100, 50, "50%"}, {0, 255, 128, "50%"}, {0, 255, 3, " 1%"}, {1, 10, 5, "5"}, {33, 300, 120, "120"}};
    CKelFE_Slider* slider = Slider(0, 100, 1);
    for (const Case& c : cases) {
        slider->SetRange(c.minimum, c.maximum);
        EXPECT_EQ(slider->ValueText(c.value), c.text);
    }
}

TEST_F(SliderTest, MarksSortAsUnsignedNumbers)
{
    // 0xFFFFFFFF ends up last, which it would not if compared as a signed -1.
    CMarkArray marks;
    for (uint32_t v : {70u, 0xFFFFFFFFu, 20u, 50u})
        marks.Add(v);
    EXPECT_EQ(marks.Values(), (std::vector<uint32_t>{20, 50, 70, 0xFFFFFFFF}));
}

TEST_F(SliderTest, SetMarkDialogAddsAWholeNumberOnOk)
{
    CKelFE_Slider* slider = Slider(0, 100, 1);
    struct Case {
        std::string entered;
        int answer;
        std::vector<uint32_t> marks;
    };
    // The entered text becomes a mark only on OK and only when it is a whole number, so "3x" adds
    // nothing.
    const Case cases[] = {{"35", IDOK, {35}}, {"36", IDCANCEL, {}}, {"3x", IDOK, {}}};
    for (const Case& c : cases) {
        slider->SetMarks(nullptr);
        std::string offered;
        // The hook replaces the modal dialog: it records the edit's starting text, fills in the
        // case's entry and returns the case's button.
        SetModalDialogHook([&](EditDialogTemplate& dialog) {
            offered = dialog.edits.at(0).text;
            EXPECT_EQ(dialog.edits.at(0).id, 1000u);
            dialog.edits.at(0).text = c.entered;
            return c.answer;
        });
        SendMessage(slider->GetSafeHwnd(), WM_COMMAND, ID_KFE_SETMARK, 0);
        EXPECT_EQ(offered, "12");
        EXPECT_EQ(slider->GetMarks().Values(), c.marks) << c.entered;
    }
}

TEST_F(SliderTest, ThumbAndMarksShowAtTheirPixels)
{
    struct Case {
        uint32_t style;
        int x, y;
        COLORREF expected;
    };
    // Value 50 puts the thumb at 3 + 50*197/100 = 101.5, pixel 101, and mark 75 at 3 + 147.75,
    // pixel 150. Pixel 40 lies left of the thumb: background, except with KFS_THUMB_INVERT.
    const Case cases[] = {
        {KFS_THUMB_RECT_SOLID, 101, 50, RGB(255, 255, 0)},  // the thumb's body at value 50
        {KFS_THUMB_RECT_SOLID, 40, 50, kBack},
        {KFS_THUMB_RECT_SOLID, 150, 8, RGB(255, 0, 0)},     // a mark hanging from the top
        {KFS_THUMB_RECT_SOLID | KFS_THUMB_INVERT, 40, 50, RGB(255, 0x68, 0xb4)},
        {KFS_THUMB_BITMAP, 92, 90, RGB(255, 255, 255)},     // the volume thumb's white face
        {KFS_THUMB_BITMAP, 101, 90, RGB(0, 0, 0)},          // and its middle line
    };
    for (const Case& c : cases) {
        CKelFE_Slider* slider = Slider(0, 100, 1, c.style);
        slider->SetThumbColor(RGB(255, 255, 0));
        slider->SetThumbBitmap(IDB_THUMB_VOLUME);
        slider->SetMarkStyle(KFS_MARKS_TOP);
        slider->SetMarkSize(5, 10);
        slider->AddMark(75);
        slider->SetValue(50, KFE_NONE);
        Settle();
        const WindowImage image = GrabWindow(slider->GetSafeHwnd());
        ASSERT_EQ(image.width, 201);
        EXPECT_EQ(image.At(c.x, c.y), c.expected) << std::hex << c.style << std::dec << " at " << c.x << "," << c.y;
        // Each case builds a new slider on the same frame, so the previous one is destroyed first.
        DestroyWindow(slider->GetSafeHwnd());
    }
}

}  // namespace
