#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner)
        FOwner->Insert(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (FOwner)
        FOwner->Remove(this);
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty())
        delete FComponents.back();  // its destructor removes it from the list
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* component : FComponents)
        if (component->FName == name)
            return component;
    return nullptr;
}

bool TComponent::ReadProperty(const std::string&, TReader&) { return false; }

void TComponent::Insert(TComponent* component) { FComponents.push_back(component); }

void TComponent::Remove(TComponent* component)
{
    FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component),
                      FComponents.end());
}
