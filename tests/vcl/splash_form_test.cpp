// The splash window's built-in descriptions, the binary form streams the build makes for each
// deliverable, read into the real TForm1.

#include <gtest/gtest.h>

#include "FormReader.h"
#include "Jpeg.h"
#include "Unit1.h"
#include "fixtures.h"

namespace {

struct Deliverable {
    const char* name;
    std::string_view description;
    int client_width;
    int image_height;
};

TEST(SplashForm, EachDeliverablesDescriptionBuildsTheSplashWindow)
{
    const Deliverable deliverables[] = {
        {"vortelin-start", vortelin_form, 350, 265},
        {"sarvonik-start", sarvonik_form, 349, 257},
    };
    for (const Deliverable& deliverable : deliverables) {
        SCOPED_TRACE(deliverable.name);
        TForm1 form(nullptr);
        ReadComponent(form, deliverable.description);

        EXPECT_EQ(form.Name(), "Form1");
        EXPECT_EQ(form.Caption(), "VORTELIN 2.0");
        EXPECT_EQ(form.ClientWidth(), deliverable.client_width);
        EXPECT_EQ(form.ClientHeight(), 250);
        EXPECT_EQ(form.Color(), clBtnFace);
        EXPECT_EQ(form.Position(), poDesktopCenter);
        EXPECT_EQ(form.Font()->Height, -11);
        EXPECT_EQ(form.Font()->Name, "MS Sans Serif");
        EXPECT_EQ(form.PixelsPerInch(), 96);
        EXPECT_EQ(form.TextHeight(), 13);

        ASSERT_NE(form.Image1, nullptr);
        const platform::Rect box = form.Image1->BoundsRect();
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.width, 361);
        EXPECT_EQ(box.height, deliverable.image_height);
        EXPECT_TRUE(form.Image1->Visible());
        EXPECT_TRUE(form.Image1->OnClick);
        auto* picture = dynamic_cast<TJPEGImage*>(form.Image1->Picture()->Graphic());
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width(), 350);
        EXPECT_EQ(picture->Height(), 250);
        // Decoded, the picture keeps only its pixels and is no less a picture.
        EXPECT_FALSE(picture->Empty());
        EXPECT_EQ(picture->Bitmap().pixels.size(), std::size_t(350) * 250 * 3);
        // The picture covers the whole client area of vortelin-start; sarvonik's is narrower.
        const platform::Rect covered = form.Image1->OpaqueRect();
        EXPECT_EQ(covered.width, 350);
        EXPECT_EQ(covered.height, 250);

        ASSERT_NE(form.Button1, nullptr);
        EXPECT_FALSE(form.Button1->Visible());
        EXPECT_EQ(form.Button1->Caption(), "Button1");
        EXPECT_EQ(form.Button1->TabOrder(), 0);
        EXPECT_EQ(form.Button1->BoundsRect().left, 264);
        EXPECT_EQ(form.Button1->BoundsRect().width, 75);
        EXPECT_TRUE(form.Button1->OnClick);
        EXPECT_EQ(form.ControlAtPos(300, 160), form.Image1);  // the hidden button is no target
    }
}

}  // namespace

namespace {

TEST(SplashForm, TheDescriptionIsLinkedInUnderTheFormsClassName)
{
    EXPECT_EQ(platform::find_resource("TFORM1"), vortelin_form);
    EXPECT_TRUE(platform::find_resource("TFORM2").empty());
}

// The build's converter runs on the build machine; what it wrote is what this machine's writer
// makes of the same text, byte for byte.
TEST(SplashForm, TheLinkedStreamIsTheConvertedText)
{
    EXPECT_EQ(vortelin_form, BinaryForm(vortelin_dfm));
    EXPECT_EQ(sarvonik_form, BinaryForm(sarvonik_dfm));
}

}  // namespace
