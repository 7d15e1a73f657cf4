#pragma once
// The splash window: the picture, and the click that runs the launch action.

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* Owner);
    const char* ClassName() const override { return "TForm1"; }

    TImage* Image1 = nullptr;
    TButton* Button1 = nullptr;
    void Button1Click(TObject* Sender);
};

extern TForm1* Form1;
