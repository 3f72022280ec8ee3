// The box layout of a window tree: the seam the loader calls; the two
// passes come with the layout itself.
#include "wintk/element.h"

namespace wintk {

void Toolkit::wle_position(int root, double, double, double, double) { check(root); }

}  // namespace wintk
