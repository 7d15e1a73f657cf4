// The form reader on small descriptions, written in the text form and read as the binary form
// stream the build makes of them: the tree the text gives, the form it builds, and the error each
// kind of fault raises.

#include <gtest/gtest.h>

#include <string>

#include "ExtCtrls.h"
#include "FormReader.h"
#include "FormStream.h"
#include "Forms.h"
#include "Jpeg.h"
#include "StdCtrls.h"
#include "fixtures.h"
#include "sysutils.h"

namespace {

// The form publishes its fields and its handler by name. This lets the reader store the created
// Picture1 and Ok1 objects in the fields and bind the description's OnClick value to
// Picture1Click.
class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* Owner) : TForm(Owner)
    {
        PublishField("Picture1", Picture1);
        PublishField("Ok1", Ok1);
        PublishMethod("Picture1Click", &TTestForm::Picture1Click);
    }
    // The root object's class in a description must equal this name. Otherwise reading fails, as
    // the "root of another class" case checks.
    const char* ClassName() const override { return "TTestForm"; }

    TImage* Picture1 = nullptr;
    TButton* Ok1 = nullptr;
    // The handler records each Sender, so a test can confirm that a click reached the bound method
    // with the right control.
    void Picture1Click(TObject* Sender) { Clicks.push_back(Sender); }
    std::vector<TObject*> Clicks;
};

// "TJPEGImage", length-prefixed, then the start of a JPEG stream.
const char* const kJpegPictureData = "0A544A504547496D616765 FFD8FFE0";

// One valid description covers each value kind: a negative integer, identifiers, a string with a
// doubled quote and #-code characters, the hex integer $100, a set, and binary data.
const std::string kGoodDescription = std::string(R"(object TestForm: TTestForm
  Left = -8
  Top = 107
  BorderStyle = bsNone
  Caption = 'It''s '#52#50' '#269
  ClientHeight = 120
  ClientWidth = $100
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  HorzScrollBar.Visible = False
  Position = poDesktopCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Picture1: TImage
    Left = 10
    Top = 20
    Width = 30
    Height = 40
    Picture.Data = {
      )") + kJpegPictureData + R"(
    }
    OnClick = Picture1Click
  end
  object Ok1: TButton
    Caption = 'OK'
    TabOrder = 0
    Visible = False
  end
end
)";

TEST(FormReader, ParsesTheObjectTree)
{
    // ParseFormText turns the text form straight into the entry tree, with no binary stream in
    // between.
    const TObjectEntry root = ParseFormText(kGoodDescription);
    EXPECT_EQ(root.Name, "TestForm");
    EXPECT_EQ(root.ClassName, "TTestForm");
    ASSERT_EQ(root.Children.size(), 2u);
    EXPECT_EQ(root.Children[0].Name, "Picture1");
    EXPECT_EQ(root.Children[0].ClassName, "TImage");
    EXPECT_EQ(root.Children[1].Name, "Ok1");

    // Properties keep their text order: 0 Left, 3 Caption, 5 ClientWidth and 8 Font.Style.
    const TPropertyEntry& left = root.Properties[0];
    EXPECT_EQ(left.Name, "Left");
    EXPECT_EQ(left.Value.Type, TValue::Kind::Integer);
    EXPECT_EQ(left.Value.Integer, -8);
    const TPropertyEntry& caption = root.Properties[3];
    EXPECT_EQ(caption.Value.Type, TValue::Kind::String);
    // In the text form, '' is one quote, #52 and #50 are '4' and '2', and #269 is stored as its
    // UTF-8 bytes C4 8D.
    EXPECT_EQ(caption.Value.Text, "It's 42 \xC4\x8D");  // #269 is U+010D
    EXPECT_EQ(root.Properties[5].Value.Integer, 256);
    const TPropertyEntry& style = root.Properties[8];
    EXPECT_EQ(style.Name, "Font.Style");
    EXPECT_EQ(style.Value.Items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    const TValue& data = root.Children[0].Properties[4].Value;
    EXPECT_EQ(data.Type, TValue::Kind::Binary);
    // The data is the length byte 0A, then the 10 bytes of "TJPEGImage", then 4 JPEG bytes, so 11
    // + 4 = 15 bytes. The JPEG starts at offset 11.
    EXPECT_EQ(data.Text.size(), 15u);
    EXPECT_EQ(data.Text.substr(11), "\xFF\xD8\xFF\xE0");

    // The binary stream the build makes of the text gives the reader the same tree.
    EXPECT_EQ(ReadFormStream(BinaryForm(kGoodDescription)), root);
}

TEST(FormReader, BuildsTheFormAndBindsItsPublishedMembers)
{
    TTestForm form(nullptr);
    // ReadComponent fills the existing form from the binary stream. BinaryForm first converts the
    // text form the way the build does.
    ReadComponent(form, BinaryForm(kGoodDescription));

    EXPECT_EQ(form.Name(), "TestForm");
    EXPECT_EQ(form.Caption(), "It's 42 \xC4\x8D");
    EXPECT_EQ(form.Left(), -8);
    EXPECT_EQ(form.ClientWidth(), 256);
    EXPECT_EQ(form.ClientHeight(), 120);
    EXPECT_EQ(form.Position(), poDesktopCenter);
    EXPECT_EQ(form.Font()->Style, fsBold | fsItalic);
    EXPECT_EQ(form.TextHeight(), 13);

    ASSERT_NE(form.Picture1, nullptr);
    // Each child is created, registered under its name, parented to the form and stored in the
    // published field of that name.
    EXPECT_EQ(form.FindComponent("Picture1"), form.Picture1);
    EXPECT_EQ(form.Picture1->Parent(), &form);
    EXPECT_EQ(form.Picture1->BoundsRect().width, 30);
    // The class name at the front of Picture.Data picks the graphic type, here TJPEGImage.
    auto* jpeg = dynamic_cast<TJPEGImage*>(form.Picture1->Picture()->Graphic());
    ASSERT_NE(jpeg, nullptr);
    EXPECT_FALSE(jpeg->Empty());

    ASSERT_NE(form.Ok1, nullptr);
    EXPECT_FALSE(form.Ok1->Visible());
    EXPECT_EQ(form.Ok1->TabOrder(), 0);
    // Ok1 has no OnClick line, so its handler stays empty.
    EXPECT_FALSE(form.Ok1->OnClick);

    form.Picture1->Click();
    ASSERT_EQ(form.Clicks.size(), 1u);
    EXPECT_EQ(form.Clicks[0], form.Picture1);
    EXPECT_EQ(form.ControlAtPos(10, 20), form.Picture1);
    // The point (10,20) is Picture1's top-left corner.
    EXPECT_EQ(form.ControlAtPos(0, 0), nullptr);  // the hidden button is not hit
}

// message_names holds substrings, and every one of them must occur in the raised error's message.
struct BrokenDescription {
    const char* what;
    std::string text;
    std::vector<std::string> message_names;
};

// The form wraps a body in a root object of the test form's class, so each case differs from a
// valid form only in its body.
std::string Form(const std::string& body)
{
    return "object TestForm: TTestForm\n" + body + "end\n";
}

// A form holding a panel holding a panel... that many levels below the form.
std::string Nested(int levels)
{
    // The form line comes first, then one opening line per level.
    std::string text = "object TestForm: TTestForm\n";
    for (int i = 0; i < levels; ++i)
        text += "object Panel" + std::to_string(i) + ": TPanel\n";
    for (int i = 0; i <= levels; ++i)
        text += "end\n";
    return text;
}

// Some faults are found while the text is parsed and others while the form is built. Where a value
// is out of place, the messages name both the place and the offending text, for example "Left" and
// "3000000000", which is beyond 32 bits. The "not a description" case passes the binary signature
// as text.
const BrokenDescription kBroken[] = {
    {"unknown class", Form("  object Label1: TLabel\n  end\n"), {"TLabel", "Label1"}},
    {"unknown form property", Form("  WindowMenu = Menu1\n"), {"TestForm.WindowMenu"}},
    {"unknown control property",
     Form("  object Picture1: TImage\n    Stretch = True\n  end\n"), {"Picture1.Stretch"}},
    {"unknown handler",
     Form("  object Picture1: TImage\n    OnClick = Button2Click\n  end\n"), {"Button2Click"}},
    {"root of another class", "object Form1: TForm2\nend\n", {"TForm2", "TTestForm"}},
    {"unknown enumeration value", Form("  BorderStyle = bsSizeable\n"), {"BorderStyle", "bsSizeable"}},
    {"unknown set element", Form("  Font.Style = [fsBold, fsShadow]\n"), {"Font.Style", "fsShadow"}},
    {"value of the wrong kind", Form("  ClientWidth = 'wide'\n"), {"ClientWidth", "'wide'"}},
    {"number out of range", Form("  Left = 3000000000\n"), {"Left", "3000000000"}},
    {"field of another class", Form("  object Picture1: TButton\n  end\n"), {"Picture1", "TButton"}},
    {"duplicate name", Form("  object Ok1: TButton\n  end\n  object Ok1: TButton\n  end\n"), {"Ok1"}},
    {"picture of an unknown class",
     Form("  object Picture1: TImage\n    Picture.Data = {07544269746D6170 00}\n  end\n"),
     {"Picture1.Picture.Data", "TBitmap"}},
    {"controls inside a picture",
     Form("  object Picture1: TImage\n    object Ok1: TButton\n    end\n  end\n"), {"TImage"}},
    {"missing end", "object TestForm: TTestForm\n  Left = 1\n", {"'end' of TestForm missing"}},
    {"missing equals sign", Form("  Left 1\n"), {"'=' expected", "line 2"}},
    {"missing value", Form("  Left = ?\n"), {"value expected", "line 2"}},
    {"unterminated string", Form("  Caption = 'abc\n"), {"unterminated string", "line 2"}},
    {"bad number", Form("  Left = 12px\n"), {"bad number", "12p"}},
    {"odd hex digits",
     Form("  object Picture1: TImage\n    Picture.Data = {ABC}\n  end\n"), {"odd number of hex digits"}},
    {"non-hex in binary",
     Form("  object Picture1: TImage\n    Picture.Data = {AZ}\n  end\n"), {"hex digit expected"}},
    {"unclosed set", Form("  Font.Style = [fsBold\n"), {"',' expected"}},
    {"text after the end", Form("") + "object Another: TTestForm\nend\n", {"text after the final 'end'"}},
    {"objects nested too deep", Nested(kMaxObjectNesting), {"line 65", "nested deeper than 64"}},
    {"not a description", "TPF0\x0A\x00", {"'object' expected", "line 1"}},
    {"empty text", "", {"'object' expected"}},
};

TEST(FormReader, EachFaultRaisesAnErrorThatNamesIt)
{
    for (const BrokenDescription& broken : kBroken) {
        SCOPED_TRACE(broken.what);
        TTestForm form(nullptr);
        try {
            // ParseFormText runs inside BinaryForm within the try, so text-form faults are caught
            // here as well as those found by ReadComponent.
            ReadComponent(form, BinaryForm(broken.text));
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            for (const std::string& name : broken.message_names)
                EXPECT_NE(error.Message().find(name), std::string::npos)
                    << "message: " << error.Message() << "\nexpected to contain: " << name;
        }
    }
}

}  // namespace
