#include "console.hpp"
#include "landscape.hpp"
#include "sound/sound.hpp"

// The show reads no argument and no environment variable.
int main() {
    console::prepare_standard_streams();
    sound::start_sound();
    landscape::draw(console::write, [] { console::wait(landscape::step_delay); });
    console::end_show();
}
