/*
 * Shows a movie as the picture of a picture window, which owns it once opening has succeeded.
 * Later calls find the movie through the window and do nothing, or return 0, when it holds none.
 * Playing starts the stream's clock, and Advance then decodes the frames that are due.
 */
#include "platform/media/PlatMovieWindow.h"

#include <memory>

#include "platform/media/PlatMedia.h"

namespace plat {
namespace {

constexpr std::int64_t kMovieTimePerMs = 10000;  // the movie clock counts 100 ns

// An open movie as a window's picture: it changes only while it plays.
class MoviePicture final : public WindowPicture {
public:
    // Testing the flag first keeps an unstarted movie from decoding, so its surface stays zeroed.
    bool Advance() override { return playing && stream.Update(); }
    const std::uint8_t* Pixels(int* width, int* height, int* pitch) const override
    {
        *width = stream.Width();
        *height = stream.Height();
        *pitch = stream.SurfacePitch();
        return stream.Surface();
    }

    MovieStream stream;
    bool playing = false;
};

MoviePicture* OpenMovie(Window window)
{
    return dynamic_cast<MoviePicture*>(GetWindowPicture(window));
}

}  // namespace

Window CreateMovieWindow(Window parent)
{
    return CreatePictureWindow(parent, "MovieWindow");
}

bool MovieWindowOpen(Window window, const std::string& osPath, SoundDevice* sound)
{
    if (!IsPictureWindow(window)) return false;
    auto movie = std::make_unique<MoviePicture>();
    // OpenFile also accepts a file with sound alone; CreateSample refuses it, and the window keeps
    // its previous picture.
    if (!movie->stream.OpenFile(osPath) || !movie->stream.CreateSample(sound)) return false;
    return SetWindowPicture(window, std::move(movie));
}

void MovieWindowPlay(Window window)
{
    MoviePicture* movie = OpenMovie(window);
    if (!movie) return;
    movie->stream.SetRunning(true);
    movie->playing = true;
}

std::int64_t MovieWindowLength(Window window)
{
    const MoviePicture* movie = OpenMovie(window);
    // Whole milliseconds, rounded down: 405000 units give 40.
    return movie ? movie->stream.Duration() / kMovieTimePerMs : 0;
}

std::int64_t MovieWindowPosition(Window window)
{
    const MoviePicture* movie = OpenMovie(window);
    return movie ? movie->stream.GetTime() / kMovieTimePerMs : 0;
}

void MovieWindowClose(Window window)
{
    // A picture of another kind stays.
    if (OpenMovie(window)) SetWindowPicture(window, nullptr);
}

}  // namespace plat
