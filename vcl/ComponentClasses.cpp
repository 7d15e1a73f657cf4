#include "ComponentClasses.h"

#include "ExtCtrls.h"
#include "StdCtrls.h"

namespace {
template <class TComponentClass>
TComponent* Create(TComponent* owner) { return new TComponentClass(owner); }

struct TComponentClassEntry {
    const char* Name;
    TComponent* (*Create)(TComponent* owner);
};

constexpr TComponentClassEntry component_classes[] = {
    {"TImage", Create<TImage>},
    {"TButton", Create<TButton>},
};
}  // namespace

TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner)
{
    for (const TComponentClassEntry& entry : component_classes)
        if (class_name == entry.Name)
            return entry.Create(owner);
    return nullptr;
}
