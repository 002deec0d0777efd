// A static check of generated vertex shader texts (see shadertextcheck.h).
#include "shadertextcheck.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

#include "d3d9vertexshaderkey.h"

namespace rzvstest {
namespace {

// Walks an assembly text line by line and collects a message for each rule it breaks.
// CheckShaderText splits the text, cuts each line after the first into an opcode and
// comma-separated operands, and hands them to one Checker, which remembers the inputs declared and
// the components written so far. That state only grows, so lines must be fed in program order.
// Parse turns operand text into an Operand, and Instruction works out which components the opcode
// reads, checks them, then records its write. SweepKeys separately builds a list of encoded keys
// that vary the shader's features.
std::string Trim(const std::string &s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) a++;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) b--;
    return s.substr(a, b - a);
}

// Only lower-case x, y, z and w map to 0-3. Callers must test for -1 before using the result as an
// array index.
int ComponentIndex(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

// One parsed operand. The other fields can be relied on only when valid is true, because Parse may
// give up after filling in some of them.
struct Operand {
    char type = 0;        // 'v', 'r', 'c', 'a', 'o'
    int number = -1;      // register number (constant base for relative)
    std::string name;     // output register name (oPos, oD0, ...)
    std::string swizzle;  // as written, "" when absent
    int relative = -1;    // component of a0 used for relative addressing, -1 none
    bool valid = false;
};

// Accepts forms such as "-r3.xyz", "c[a0.x + 12].w" and "oPos". A leading minus is dropped, since
// negation does not change which register is read. Text that fits no form comes back with valid
// false, which Read and Write report.
Operand Parse(std::string s) {
    Operand op;
    s = Trim(s);
    if (!s.empty() && s[0] == '-') s = Trim(s.substr(1));
    if (s.empty()) return op;
    std::string reg = s;
    std::string swizzle;
    if (s.compare(0, 2, "c[") == 0) {
        const std::size_t close = s.find(']');
        if (close == std::string::npos) return op;
        std::string inside = s.substr(2, close - 2);
        if (close + 1 < s.size()) {
            if (s[close + 1] != '.') return op;
            swizzle = s.substr(close + 2);
        }
        op.type = 'c';
        const std::size_t plus = inside.find('+');
        if (plus != std::string::npos) {
            // For "c[a0.x + 12]" this part is "a0.x", giving relative 0, and the text after the
            // plus gives number 12. The address register has to stand before the plus.
            const std::string a = Trim(inside.substr(0, plus));
            if (a.size() != 4 || a.compare(0, 3, "a0.") != 0) return op;
            op.relative = ComponentIndex(a[3]);
            inside = inside.substr(plus + 1);
        }
        op.number = std::atoi(Trim(inside).c_str());
        op.swizzle = swizzle;
        op.valid = true;
        return op;
    }
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) {
        // For text such as ".x" the register part is empty; reg[0] is then the null character, so
        // no branch below matches and the operand stays invalid.
        reg = s.substr(0, dot);
        swizzle = s.substr(dot + 1);
    }
    op.swizzle = swizzle;
    // Any name starting with 'o' is taken as an output; the spelling of the rest is not checked
    // here.
    if (reg[0] == 'o') {
        op.type = 'o';
        op.name = reg;
        op.valid = true;
        return op;
    }
    if (reg == "a0") {
        op.type = 'a';
        op.number = 0;
        op.valid = true;
        return op;
    }
    if ((reg[0] == 'v' || reg[0] == 'r' || reg[0] == 'c') && reg.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(reg[1]))) {
        op.type = reg[0];
        op.number = std::atoi(reg.c_str() + 1);
        op.valid = true;
    }
    return op;
}

// The four components a swizzle selects (a short swizzle repeats its last
// letter; none is xyzw).
void Expand(const std::string &swizzle, int out[4]) {
    for (int i = 0; i < 4; i++) {
        if (swizzle.empty()) {
            out[i] = i;
        } else {
            // The index stops at the last letter, so "xy" gives 0, 1, 1, 1 and "w" gives 3, 3, 3,
            // 3.
            out[i] = ComponentIndex(swizzle[i < static_cast<int>(swizzle.size()) ? i : swizzle.size() - 1]);
        }
    }
}

// Reads the suffix of a destination as a write mask: "r0.xz" gives 0 and 2, and no suffix means
// all four. Unlike Expand it does not repeat the last letter. Unknown letters stay in the list as
// -1, which users of the mask must skip.
std::vector<int> MaskOf(const Operand &dest) {
    std::vector<int> mask;
    if (dest.swizzle.empty()) return {0, 1, 2, 3};
    for (char c : dest.swizzle) mask.push_back(ComponentIndex(c));
    return mask;
}

struct Checker {
    // Has no default, so it must be set before the first instruction is checked.
    int maxConstants;
    std::set<int> declared;
    // Tracked per component, because writing r0.xyz leaves r0.w still unreadable.
    bool written[16][4] = {};  // r0-r15
    bool address[4] = {};
    bool wrotePos = false;
    std::vector<std::string> problems;
    int lineNumber = 0;
    std::string line;

    // Prefixes the current line's number and text, so both fields must be updated before each
    // instruction.
    void Problem(const std::string &what) {
        std::ostringstream s;
        s << "line " << lineNumber << " \"" << line << "\": " << what;
        problems.push_back(s.str());
    }

    // The whole block must fit: with 96 constants, a four-row matrix at c93 needs 93 + 4 = 97 and
    // is reported. For relative addressing only the base is tested, as the value of a0 is not
    // known from the text.
    void CheckConstant(const Operand &op, int rows) {
        if (op.number < 0 || op.number + rows > maxConstants) Problem("constant register out of range");
        if (op.relative >= 0 && !address[op.relative]) Problem("a0 component read before it is written");
    }

    // A read of components `components` of register block `op` (rows
    // registers from it).
    void Read(const Operand &op, const std::vector<int> &components, int rows) {
        if (!op.valid) {
            Problem("operand not understood");
            return;
        }
        if (op.type == 'c') {
            CheckConstant(op, rows);
            return;
        }
        // A matrix operand covers consecutive registers, so each row is checked as its own
        // register.
        for (int row = 0; row < rows; row++) {
            const int n = op.number + row;
            if (op.type == 'v') {
                if (!declared.count(n)) Problem("input v" + std::to_string(n) + " read without declaration");
            } else if (op.type == 'r') {
                for (int c : components) {
                    // The order of the tests matters: the component and register bounds come
                    // first, so that written is never indexed outside its 16 x 4 entries.
                    if (c < 0 || n > 15 || !written[n][c]) {
                        Problem("r" + std::to_string(n) + "." + "xyzw"[c < 0 ? 0 : c] + " read before written");
                        // One message per register is enough, even when several components are
                        // unwritten.
                        break;
                    }
                }
            } else if (op.type == 'a') {
                for (int c : components) {
                    if (c < 0 || !address[c]) Problem("a0 read before written");
                }
            } else {
                Problem("reads an output register");
            }
        }
    }

    // Marks the masked components as readable by later lines. A temporary above r15 falls through
    // to the error, as do inputs and constants.
    void Write(const Operand &op) {
        if (!op.valid) {
            Problem("destination not understood");
            return;
        }
        const std::vector<int> mask = MaskOf(op);
        if (op.type == 'r' && op.number >= 0 && op.number < 16) {
            for (int c : mask) if (c >= 0) written[op.number][c] = true;
        } else if (op.type == 'a') {
            for (int c : mask) if (c >= 0) address[c] = true;
        } else if (op.type == 'o') {
            // A write to any part of oPos counts; the mask is not examined.
            if (op.name == "oPos") wrotePos = true;
        } else {
            Problem("writes a register that cannot be written");
        }
    }

    // Declarations and definitions are handled first because they read nothing. For the rest,
    // sources are checked before the destination is recorded, so "mov r0, r0" is reported when r0
    // has not been written. A wrong source count or unknown opcode returns early without recording
    // the write, so later reads of that destination can be reported too.
    void Instruction(const std::string &opcode, const std::vector<std::string> &args) {
        for (const std::string &a : args) {
            if (Trim(a).empty()) {
                Problem("empty operand");
                return;
            }
        }
        if (opcode.compare(0, 3, "dcl") == 0) {
            const Operand v = Parse(args.empty() ? "" : args[0]);
            if (v.type == 'v') declared.insert(v.number);
            else Problem("declaration of a non-input register");
            return;
        }
        if (opcode == "def") {
            const Operand c = Parse(args.empty() ? "" : args[0]);
            // Five operands are the register and its four values; the values themselves are not
            // parsed.
            if (c.type != 'c' || args.size() != 5) Problem("bad def");
            else CheckConstant(c, 1);
            return;
        }
        if (args.empty()) {
            Problem("instruction without operands");
            return;
        }
        const Operand dest = Parse(args[0]);
        std::vector<Operand> src;
        for (std::size_t i = 1; i < args.size(); i++) src.push_back(Parse(args[i]));
        // vs_1_1 reads at most one constant and one input register per
        // instruction (the same one may appear twice).
        std::set<int> constants;
        std::set<int> inputs;
        for (const Operand &op : src) {
            // Relative operands are stored as negative numbers so that they cannot collide with
            // absolute ones: c5 is kept as 5 and c[a0.x + 5] as -6, which makes them two different
            // registers.
            if (op.type == 'c') constants.insert(op.relative >= 0 ? -1 - op.number : op.number);
            if (op.type == 'v') inputs.insert(op.number);
        }
        if (constants.size() > 1) Problem("reads two constant registers");
        if (inputs.size() > 1) Problem("reads two input registers");
        // For opcodes that read a fixed number of components whatever the destination mask, as the
        // dot products do: the first count entries of the expanded swizzle.
        auto swz = [](const Operand &op, int count) {
            int e[4];
            Expand(op.swizzle, e);
            return std::vector<int>(e, e + count);
        };
        // For componentwise opcodes, only source components feeding a written one are read. With
        // destination r0.xz and source r1.wzyx, that is w and y, so r1.x and r1.z may still be
        // unwritten.
        auto perComponent = [&](const Operand &op) {
            int e[4];
            Expand(op.swizzle, e);
            std::vector<int> r;
            for (int c : MaskOf(dest)) r.push_back(c >= 0 ? e[c] : -1);
            return r;
        };
        if (opcode == "dp3" || opcode == "dp4") {
            if (src.size() != 2) return Problem("needs two sources");
            const int n = opcode == "dp3" ? 3 : 4;
            Read(src[0], swz(src[0], n), 1);
            Read(src[1], swz(src[1], n), 1);
        } else if (opcode == "m4x4" || opcode == "m4x3" || opcode == "m3x3") {
            if (src.size() != 2) return Problem("needs two sources");
            const int n = opcode == "m3x3" ? 3 : 4;
            const int rows = opcode == "m4x4" ? 4 : 3;
            Read(src[0], swz(src[0], n), 1);
            Read(src[1], swz(src[1], n), rows);
        } else if (opcode == "rcp" || opcode == "rsq" || opcode == "expp") {
            if (src.size() != 1) return Problem("needs one source");
            int e[4];
            Expand(src[0].swizzle, e);
            if (src[0].swizzle.size() > 1) Problem("scalar source without a replicate swizzle");
            // A scalar opcode reads one component: the letter given, or w when there is no
            // swizzle.
            Read(src[0], {src[0].swizzle.empty() ? 3 : e[0]}, 1);
        } else if (opcode == "mov" || opcode == "mova") {
            if (src.size() != 1) return Problem("needs one source");
            Read(src[0], perComponent(src[0]), 1);
        } else if (opcode == "add" || opcode == "mul" || opcode == "max" || opcode == "min" || opcode == "slt" ||
                   opcode == "sge") {
            if (src.size() != 2) return Problem("needs two sources");
            Read(src[0], perComponent(src[0]), 1);
            Read(src[1], perComponent(src[1]), 1);
        } else if (opcode == "mad") {
            if (src.size() != 3) return Problem("needs three sources");
            for (const Operand &s : src) Read(s, perComponent(s), 1);
        } else {
            return Problem("unknown instruction " + opcode);
        }
        if (dest.type == 'a' && opcode != "mova" && opcode != "mov") Problem("a0 written by arithmetic");
        Write(dest);
    }
};

}  // namespace

// A final line feed adds no extra empty line, but empty lines in between are kept, so positions in
// the result match line numbers in the text.
std::vector<std::string> TextLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Returns an empty list when no rule is broken. An empty text still yields one problem, the
// missing oPos write.
std::vector<std::string> CheckShaderText(const std::string &text, int maxConstants) {
    Checker check;
    check.maxConstants = maxConstants;
    const std::vector<std::string> lines = TextLines(text);
    for (std::size_t i = 0; i < lines.size(); i++) {
        check.lineNumber = static_cast<int>(i) + 1;
        check.line = lines[i];
        if (i == 0) {
            // The first line is tested only for this prefix, untrimmed, and is never treated as an
            // instruction.
            if (lines[0].compare(0, 3, "vs_") != 0) check.Problem("no version line");
            continue;
        }
        // A blank line leaves an empty opcode and no operands, which Instruction reports.
        const std::string line = Trim(lines[i]);
        const std::size_t space = line.find(' ');
        const std::string opcode = line.substr(0, space);
        std::vector<std::string> args;
        if (space != std::string::npos) {
            std::string rest = line.substr(space + 1);
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = rest.find(',', start);
                // A doubled or trailing comma produces an empty string here, which Instruction
                // reports as an empty operand.
                args.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        check.Instruction(opcode, args);
    }
    // Added directly rather than through Problem, because it concerns the whole text and not the
    // last line.
    if (!check.wrotePos) check.problems.push_back("oPos is never written");
    return check.problems;
}

// Treats n as a mixed-radix number, one digit per feature, giving 4160 keys. The light and texture
// counts are not multiplied in but cycle alongside, which keeps the sweep small.
std::vector<unsigned> SweepKeys() {
    // directional, point, spot, texture sets
    const int counts[][4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 1}, {1, 5, 2, 1}, {4, 4, 4, 3},
                             {5, 1, 1, 8}, {15, 15, 15, 2}, {2, 0, 3, 0}, {0, 2, 0, 1}, {3, 3, 0, 4}, {0, 0, 5, 2},
                             {15, 0, 0, 0}, {0, 15, 0, 1}, {0, 0, 15, 2}};
    // The 15 rows share no factor with the 4 x 13 fog and effect combinations, so every row meets
    // every such pair within 780 keys. Adding or removing rows can lose this.
    const int kinds = static_cast<int>(sizeof(counts) / sizeof(counts[0]));
    std::vector<unsigned> keys;
    // n runs over morph (2) x weights (5) x prelit (2) x normals (2) x
    // normalise (2) x effect (13) x fog (4), fog varying fastest.
    const int total = 2 * 5 * 2 * 2 * 2 * 13 * 4;
    for (int n = 0; n < total; n++) {
        int rest = n;
        // Takes the lowest digit off rest, so the order of the calls below sets how fast each
        // field varies. For n = 421, fog and effect are 1, the three flags are 0 and weights is 1.
        auto digit = [&rest](int base) {
            const int d = rest % base;
            rest /= base;
            return d;
        };
        RzD3D9VertexShaderKeyFields f = {};
        f.fog = digit(4);
        f.effect = digit(13);
        f.normalise = digit(2);
        f.normals = digit(2);
        f.prelit = digit(2);
        f.weights = digit(5);
        f.morph = digit(2);
        const int *c = counts[n % kinds];
        f.directional = c[0];
        f.point = c[1];
        f.spot = c[2];
        f.texSets = c[3];
        f.materialColour = (n / 7) % 2;
        // Set only when there are weights, and then switched every five keys.
        f.colourIndices = f.weights > 0 && (n / 5) % 2;
        keys.push_back(RzD3D9VertexShaderKeyEncode(&f));
    }
    return keys;
}

}  // namespace rzvstest
