// A stand-in for the game that the launcher's Wine test starts: it writes
// its argument count, its working folder and the settings file it found
// into "stubgame.txt" there.
#include <windows.h>

#include <cstdio>

int main(int argc, char **) {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    std::FILE *out = std::fopen("stubgame.txt.part", "wb");
    if (!out) {
        return 1;
    }
    std::fprintf(out, "%d\n%s\n", argc - 1, folder);
    if (std::FILE *settings = std::fopen("settings.cfg", "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, settings)) > 0) {
            std::fwrite(buffer, 1, n, out);
        }
        std::fclose(settings);
    }
    std::fclose(out);
    MoveFileA("stubgame.txt.part", "stubgame.txt");
    return 0;
}
