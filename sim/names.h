// Stable short names for objects the journal mentions, such as preview targets:
// the first object seen is "P1", the next "P2". Any thread.
#pragma once
#include <string>

namespace sim {

// "null" for a null pointer, else the object's name, given on first sight. Pass the
// pointer as the interface type the camera sees (IGraphicBufferProducer*), so the
// test and the camera name the same address.
std::string nameOf(const void* object);

// Forgets every name; the next object seen is "P1" again.
void clearNames();

}  // namespace sim
