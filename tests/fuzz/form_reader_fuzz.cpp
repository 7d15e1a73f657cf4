// The form reader on any bytes, read as a binary form stream: a form with its controls,
// properties, picture and bound handlers, or an Exception, nothing else. The form publishes what
// the splash form publishes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ExtCtrls.h"
#include "FormReader.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "sysutils.h"

namespace {

class TFuzzForm : public TForm {
public:
    explicit TFuzzForm(TComponent* Owner) : TForm(Owner)
    {
        PublishField("Image1", Image1);
        PublishField("Button1", Button1);
        PublishMethod("Button1Click", &TFuzzForm::Button1Click);
    }
    const char* ClassName() const override { return "TForm1"; }
    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    void Button1Click(TObject*) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzForm form(nullptr);
    try {
        ReadComponent(form, std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
    }
    return 0;
}
