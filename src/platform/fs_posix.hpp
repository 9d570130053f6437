#pragma once

namespace platform {

// Whether paths inside a tree are resolved with openat2 (the default) or component by
// component, as on kernels without it. Tests run both ways.
void use_openat2(bool use);

}  // namespace platform
