#pragma once
// The component classes a form description may name.

#include <string>

#include "Classes.h"

// A new component of the named class, owned by the owner; nullptr for an unknown class.
TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner);
