#pragma once

namespace zov::platform {

// The host's movie service: the movie file, the clock and the movie's sound stream.
class MovieService;

}  // namespace zov::platform
