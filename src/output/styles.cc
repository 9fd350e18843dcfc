/*
 * Wraps the shared map of embedded files in a new FileTree on each call.
 */
#include "output/styles.h"

namespace vitae {

FileTree embeddedStyles() { return FileTree(embeddedStyleFiles()); }

}  // namespace vitae
