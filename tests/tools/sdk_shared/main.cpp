// hud_host PELTO: starts pelto through the HUD module and says whether it could be reached.
#include <cstdio>
#include <string>

bool HudStartPelto(const char* pelto, std::string& reason);

int main(int argc, char** argv) {
    if (argc != 2)
        return std::fprintf(stderr, "usage: hud_host PELTO\n"), 2;
    std::string reason;
    if (!HudStartPelto(argv[1], reason))
        return std::fprintf(stderr, "pelto did not start: %s\n", reason.c_str()), 1;
    std::printf("pelto reached\n");
    return 0;
}
