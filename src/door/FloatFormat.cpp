#include "FloatFormat.h"

#include "Format.h"

namespace lw {

std::string FloatFormat::operator()(double value) const
{
    // The format is not a literal here, but the constructor has checked it while compiling.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return Format(text_, value);
#pragma GCC diagnostic pop
}

} // namespace lw
