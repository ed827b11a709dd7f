// An element on a dense screen (scale factor 2, set before the window layer starts): its
// picture has twice its logical size in pixels, and its text is drawn at that resolution, not
// drawn at 1x and blown up into 2 x 2 blocks.
#include "kelframetest.h"

#include "KelFrame/kelfe_textdisplay.h"

#include <cstdlib>

namespace {

using namespace zem;
using namespace kftest;

const bool g_scaled = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

class ScaleTest : public FrameFixture {};

TEST_F(ScaleTest, AnElementsPictureHasTheScreensPixelsAndItsTextIsSharp)
{
    ASSERT_TRUE(g_scaled);
    SetFixedTextMetrics(0, 0);  // real glyphs
    UseOneCell();
    auto* text = new CKelFE_TextDisplay(frame_);
    text->SetCell("c0r0");
    ASSERT_TRUE(frame_->Adopt(text));
    text->SetBkColor(RGB(0, 0, 0));
    text->SetForeColor(RGB(255, 255, 255));
    text->SetWeight(700);
    text->SetFontSize(9);
    text->SetText("Zeit: 10:42:17 - 10:58:03");
    frame_->ShowLayout();
    Settle();

    RECT client;
    GetClientRect(text->GetSafeHwnd(), &client);
    const WindowImage image = GrabWindow(text->GetSafeHwnd());
    EXPECT_EQ(image.width, 2 * client.right);
    EXPECT_EQ(image.height, 2 * client.bottom);

    // Among the 2 x 2 blocks that hold some of the text, a picture drawn at 1x and scaled up
    // has only uniform ones; text drawn at the screen's resolution has edges inside blocks.
    int inked = 0, split = 0;
    for (int y = 0; y + 1 < image.height; y += 2) {
        for (int x = 0; x + 1 < image.width; x += 2) {
            const COLORREF block[] = {image.At(x, y), image.At(x + 1, y), image.At(x, y + 1), image.At(x + 1, y + 1)};
            bool any = false, uniform = true;
            for (COLORREF c : block) {
                any = any || c != RGB(0, 0, 0);
                uniform = uniform && c == block[0];
            }
            inked += any;
            split += any && !uniform;
        }
    }
    ASSERT_GT(inked, 50) << "no text drawn";
    EXPECT_GT(double(split) / inked, 0.3) << split << " of " << inked << " blocks hold an edge";
}

}  // namespace
