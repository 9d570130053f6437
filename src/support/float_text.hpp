#pragma once

#include <string>

namespace support {

// The shortest decimal digits that read back as the same float (the nearest among equally
// short ones), in plain positional notation: never an exponent, no sign for zero, no
// trailing point. 2.0f gives "2", 0.1f gives "0.1", 1.5e-5f gives "0.000015". `value` must be
// finite and not negative.
std::string plain_decimal(float value);

}  // namespace support
