#pragma once
// The component model: objects that know their class name, components that own and name each
// other, and events bound to a handler.

#include <functional>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const = 0;
};

// A bound handler: the form's member function together with the form.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TReader;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    // Frees the owned components, the last added first.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents[index]; }
    TComponent* FindComponent(const std::string& name) const;
    void DestroyComponents();

    // Sets one property from a form description; false when the class has no such property.
    virtual bool ReadProperty(const std::string& name, TReader& reader);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    TComponent* FOwner;
    std::string FName;
    std::vector<TComponent*> FComponents;
};
