// The names of the people of the photo library, by the local identifier of
// their album in the people folder, as the library holds them (blank when
// the person was never named). Screens that list people look names up here
// when they show them, rather than keeping copies.
//
// Threads: any (it only reads the library, which serialises its calls); it
// reads the library's database, so screens call it off the main thread.
#pragma once

#include <map>
#include <string>

namespace pq::photolibrary {

class PhotoLibrary;

// Empty without read access.
std::map<std::string, std::string> personNames(const PhotoLibrary& library);

} // namespace pq::photolibrary
