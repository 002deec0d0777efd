// The running-game checks' record of what the enemies write to the log:
// every line of an enemy ("Cenemy1 <index>: ...") and of a cover point
// ("cover: ..."), captured while a check runs, and a count of one enemy's
// lines that hold a text.
#ifndef ENEMYLOG_H
#define ENEMYLOG_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "enemy.h"
#include "fwlog.h"

namespace fwtest {

struct EnemyLog {
    std::vector<std::string> lines;       // the enemies'
    std::vector<std::string> coverLines;  // the cover points'
};

// A log capture: keeps the enemies' and the cover points' lines in the
// EnemyLog given as data.
inline void CollectEnemyLines(LogLevel, const char *line, void *data) {
    const std::string text(line);
    if (text.find("Cenemy1 ") != std::string::npos) {
        static_cast<EnemyLog *>(data)->lines.push_back(text);
    } else if (text.find("cover: ") != std::string::npos) {
        static_cast<EnemyLog *>(data)->coverLines.push_back(text);
    }
}

// The enemies' stimulus lines alone ("Cenemy1 <index>: stimulus <n>"), for
// checks that ask what some enemy sensed.
struct StimulusLog {
    std::vector<std::string> lines;
};

// A log capture: keeps the stimulus lines in the StimulusLog given as data.
inline void CollectStimulusLines(LogLevel, const char *line, void *data) {
    const std::string text(line);
    if (text.find(": stimulus ") != std::string::npos) {
        static_cast<StimulusLog *>(data)->lines.push_back(text);
    }
}

// How many of the stimulus lines contain the text.
inline int StimulusLines(const StimulusLog &log, const char *text) {
    int n = 0;
    for (const std::string &line : log.lines) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// How many lines of the enemy with that index contain the text.
inline int EnemyLines(const EnemyLog &log, std::int32_t enemyIndex, const char *text) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Cenemy1 %d: ", static_cast<int>(enemyIndex));
    int n = 0;
    for (const std::string &line : log.lines) {
        const std::size_t at = line.find(prefix);
        n += at != std::string::npos && line.find(text, at) != std::string::npos ? 1 : 0;
    }
    return n;
}

// How many of the enemy's lines contain the text.
inline int EnemyLines(const EnemyLog &log, const Cenemy1 *enemy, const char *text) {
    return EnemyLines(log, enemy->Index(), text);
}

// Whether the enemy is still in the level's enemy list: a settled body is
// deleted at the end of its tick.
inline bool EnemyInList(const Cenemy1 *enemy) {
    for (const Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e == enemy) {
            return true;
        }
    }
    return false;
}

}  // namespace fwtest

#endif
