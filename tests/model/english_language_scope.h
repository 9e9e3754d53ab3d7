#pragma once

#include "support/language_scope.h"

namespace velmora::test_support {

// English as the application language for the life of the object.
class EnglishLanguageScope : public LanguageScope {};

} // namespace velmora::test_support
