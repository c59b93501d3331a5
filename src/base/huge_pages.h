#pragma once

// Large buffers filled front to back (a downloaded package) cost one page fault per 4 KiB page,
// which on a virtual machine can take longer than the copy itself. Asking for huge pages where the
// system grants them on request cuts the faults by a factor of 512.

#include <cstddef>

namespace ferroway {

// Advises that the whole 2 MiB pages inside [data, data + size) be backed by huge pages. Only an
// advice: nothing changes where the system does not offer them.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace ferroway
