// The vertex shader text generator (see d3d9vertexshadertext.h).
//
// The text is written line by line from fixed templates. Register names that
// change while writing are kept in pos (the position: v0, or r3 once morphed
// or skinned) and nrm (the normal: v3, or r4/r5 once morphed, skinned or
// normalised).
#include "d3d9vertexshadertext.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "plcore/rzstring.h"

namespace {

const char kLetter[] = "xyzw";
// Indexed by count - 1, so a group of three lights or bones writes "xyz".
const char *const kMask[4] = {"x", "xy", "xyz", "xyzw"};
// Spreads one light's factor, held in a single component, over red, green and blue.
const char *const kReplicate[4] = {"xxx", "yyy", "zzz", "www"};

// Appends whole lines to a fixed buffer; once a line does not fit, nothing
// more is written and the text counts as failed.
struct TextWriter {
    RzChar *buffer;
    RzInt32 capacity;
    // Characters written so far, without the terminating null.
    RzInt32 length;
    bool overflow;

    // The attribute counts the implicit this as argument 1, hence 2 for the format and 3 for the
    // values.
    __attribute__((format(printf, 2, 3))) void Line(const char *format, ...) {
        if (overflow) {
            return;
        }
        // Every template line with its filled-in numbers and names is far
        // shorter than this.
        RzChar line[128];
        va_list args;
        va_start(args, format);
        // Formatting goes to the local line first, so a line that does not fit leaves no fragment
        // in the buffer.
        const RzInt32 n = RzEngineStringTable()->vsprintf(line, format, args);
        va_end(args);
        // The 2 is for the newline and the terminating null. With capacity 10 and length 4, a line
        // of four characters just fits and one of five sets overflow.
        if (n < 0 || length + n + 2 > capacity) {
            overflow = true;
            return;
        }
        std::memcpy(buffer + length, line, static_cast<std::size_t>(n));
        length += n;
        buffer[length++] = '\n';
        buffer[length] = '\0';
    }
};

bool IsOneOf(RzInt32 value, std::initializer_list<RzInt32> set) {
    for (RzInt32 v : set) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// Turns one key into shader text, one step of Write after the other. The steps share state through
// registers: Position leaves the blended vertex in the registers named by pos_ and nrm_, and also
// the address register and blended bone rows that TangentBranch reuses; Normals may move nrm_ once
// more before the lights and texture outputs read it. Target, layout and writer are held by
// reference and must outlive the object.
class Generator {
public:
    Generator(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget &target, const RzD3D9ShaderRegisterLayout &layout,
              TextWriter &out)
        : out_(out), target_(target), layout_(layout), map_(layout.map) {
        RzD3D9VertexShaderKeyFields f;
        RzD3D9VertexShaderKeyDecode(key, &f);
        d_ = f.directional;
        p_ = f.point;
        s_ = f.spot;
        // Eight sets take v5 to v12, which keeps them clear of the tangent in v13 and the morph
        // inputs in v14 and v15.
        t_ = f.texSets < RZ_D3D9_KEY_MAX_TEXSETS ? f.texSets : RZ_D3D9_KEY_MAX_TEXSETS;
        c_ = f.weights < RZ_D3D9_KEY_MAX_WEIGHTS ? f.weights : RZ_D3D9_KEY_MAX_WEIGHTS;
        morph_ = f.morph != 0;
        prelit_ = f.prelit != 0;
        normalise_ = f.normalise != 0;
        matcol_ = f.materialColour != 0;
        fog_ = f.fog;
        e_ = f.effect;
        // The same condition as in the layout, so the scale register is always assigned when this
        // is true.
        colourIndices_ = f.colourIndices != 0 && c_ > 0;
        // Normals in the vertices count only when something reads them, a light or one of these
        // effects. Otherwise they are neither declared nor morphed nor skinned.
        n_ = f.normals && (d_ + p_ + s_ > 0 || IsOneOf(e_, {1, 2, 3, 8, 9, 10, 11}));
        // Bump-mapped modes need a normal to build the tangent frame; without one the key falls
        // back to ordinary lighting.
        t2_ = n_ && (e_ == 8 || e_ == 9);
        profile_ = target.profile;
        pos_ = "v0";
        nrm_ = n_ ? "v3" : nullptr;
        // r0 receives the rescaled indices in Position, before anything reads them through idx_.
        idx_ = colourIndices_ ? "r0" : "v2";
    }

    void Write(const char *version) {
        out_.Line("%s", version);
        Declarations();
        Position();
        // Fog uses r0 as scratch, which is possible only because Position has already loaded the
        // address register from the indices in it.
        Fog();
        Normals();
        if (t2_) {
            TangentBranch();
        } else {
            Lighting();
        }
        TextureOutputs();
    }

private:
    void Declarations() {
        out_.Line("dcl_position0 v0");
        if (c_ > 0) {
            // A single bone is applied in full, so its weight is neither declared nor read.
            if (c_ > 1) {
                out_.Line("dcl_blendweight0 v1");
            }
            out_.Line("dcl_blendindices0 v2");
        }
        if (prelit_) {
            out_.Line("dcl_color0 v4");
        }
        if (n_) {
            out_.Line("dcl_normal0 v3");
        }
        if (t2_) {
            out_.Line("dcl_tangent0 v13");
        }
        // The conditions on t_ match those of the texture outputs, so no set is read without its
        // declaration. Mode 7 with only one set, for example, declares none and writes none. Modes
        // 8 and 9 take the last branch because TangentBranch reads the last set as well as the
        // first.
        if (IsOneOf(e_, {1, 2, 3, 5, 6, 10, 11})) {
            if (t_ >= 1) {
                out_.Line("dcl_texcoord0 v5");
            }
        } else if (e_ == 4 || e_ == 7) {
            if (t_ >= 2) {
                out_.Line("dcl_texcoord1 v6");
            }
        } else {
            for (RzInt32 i = 0; i < t_; i++) {
                out_.Line("dcl_texcoord%d v%d", i, i + 5);
            }
        }
        if (morph_) {
            out_.Line("dcl_position1 v14");
            if (n_) {
                out_.Line("dcl_normal1 v15");
            }
        }
        if (colourIndices_) {
            // def puts the constant into the shader itself, so this register does not have to be
            // set from outside.
            const char *k = RZ_D3D9_COLOUR_INDEX_SCALE;
            out_.Line("def c%d, %s, %s, %s, %s", map_.indexScale, k, k, k, k);
        }
    }

    void Position() {
        // The unblended vertex goes straight to the output, and pos_ and nrm_ keep naming the
        // input registers.
        if (!morph_ && c_ == 0) {
            out_.Line("m4x4 oPos.xyzw, v0, c[0]");
            return;
        }
        const RzInt32 m = map_.morphWeights;
        const RzInt32 b = map_.bones;
        if (colourIndices_) {
            // D3DCOLOR indices arrive divided by 255.
            out_.Line("mul r0, v2, c[%d]", map_.indexScale);
        }
        if (morph_) {
            // Without skinning the morphed vertex goes directly to r3 and r5, where the later
            // steps expect it. With skinning it waits in r2 and r4, because the matrix
            // instructions write their destination one component at a time and must not read from
            // the same register.
            const char *p = c_ == 0 ? "r3" : "r2";
            const char *n = c_ == 0 ? "r5" : "r4";
            out_.Line("mul %s, v0, c[%d].x", p, m);
            // Together the two lines give v0 * x + v14 * y: weights 0.75 and 0.25 place the vertex
            // a quarter of the way to the second position.
            out_.Line("mad %s, v14, c[%d].y, %s", p, m, p);
            pos_ = p;
            if (n_) {
                out_.Line("mul %s, v3, c[%d].x", n, m);
                out_.Line("mad %s, v15, c[%d].y, %s", n, m, n);
                nrm_ = n;
            }
        }
        if (c_ == 1) {
            // vs_1_1 loads the address register with mov, later profiles with mova. The index is
            // added to the first bone register as it is, so it must already count registers, three
            // to a bone, and not bones.
            out_.Line(profile_ == RZ_D3D9_PROFILE_VS_1_1 ? "mov a0.x, %s.x" : "mova a0.x, %s.x", idx_);
            out_.Line("m4x3 r3.xyz, %s, c[a0.x + %d]", pos_, b);
            if (n_) {
                out_.Line("m3x3 r5.xyz, %s, c[a0.x + %d]", nrm_, b);
            }
        } else if (c_ >= 2 && n_) {
            // Blend the three matrix rows of the bones into r8, r9, r10.
            const bool vs1 = profile_ < RZ_D3D9_PROFILE_VS_2_0;
            // From vs_2_0 on one mova loads all indices, for example a0.xyz for three bones.
            // vs_1_1 has only a0.x, which is reloaded inside the loop for each bone.
            if (!vs1) {
                out_.Line("mova a0.%s, %s", kMask[c_ - 1], idx_);
            }
            for (RzInt32 j = 0; j < c_; j++) {
                const char l = kLetter[j];
                if (vs1) {
                    out_.Line("mov a0.x, %s.%c", idx_, l);
                }
                const char a = vs1 ? 'x' : l;
                // The first bone starts the sums with mul, since r8 to r10 hold nothing yet; the
                // others add to them. The weights are used as given, so they should sum to 1.
                if (j == 0) {
                    out_.Line("mul r8, v1.%c, c[a0.%c + %d]", l, a, b);
                    out_.Line("mul r9, v1.%c, c[a0.%c + %d]", l, a, b + 1);
                    out_.Line("mul r10, v1.%c, c[a0.%c + %d]", l, a, b + 2);
                } else {
                    out_.Line("mad r8, v1.%c, c[a0.%c + %d], r8", l, a, b);
                    out_.Line("mad r9, v1.%c, c[a0.%c + %d], r9", l, a, b + 1);
                    out_.Line("mad r10, v1.%c, c[a0.%c + %d], r10", l, a, b + 2);
                }
            }
            // The matrix instruction reads r8 and the registers after it, so the three blended
            // rows have to stay in r8, r9 and r10. TangentBranch reads them again.
            out_.Line("m4x3 r3.xyz, %s, r8", pos_);
            out_.Line("m3x3 r5.xyz, %s, r8", nrm_);
        } else if (c_ >= 2) {
            // Blend the positions each bone gives.
            const bool vs1 = profile_ < RZ_D3D9_PROFILE_VS_2_0;
            if (!vs1) {
                out_.Line("mova a0.%s, %s", kMask[c_ - 1], idx_);
            }
            // Without a normal r5 is free, so it holds each bone's position until it is weighted
            // into r3.
            for (RzInt32 j = 0; j < c_; j++) {
                const char l = kLetter[j];
                if (vs1) {
                    out_.Line("mov a0.x, %s.%c", idx_, l);
                    out_.Line("m4x3 r5.xyz, %s, c[a0.x + %d]", pos_, b);
                } else {
                    out_.Line("m4x3 r5.xyz, %s, c[a0.%c + %d]", pos_, l, b);
                }
                if (j == 0) {
                    out_.Line("mul r3.xyz, v1.x, r5.xyz");
                } else {
                    out_.Line("mad r3.xyz, v1.%c, r5.xyz, r3.xyz", l);
                }
            }
        }
        if (c_ > 0) {
            pos_ = "r3";
            if (n_) {
                nrm_ = "r5";
            }
        }
        // The bone matrices write only xyz, and morphing has scaled w by its weights, so w is
        // taken from the input again before projecting.
        out_.Line("mov r3.w, v0.w");
        out_.Line("m4x4 oPos.xyzw, r3, c[0]");
    }

    void Fog() {
        if (fog_ == 0) {
            return;
        }
        if (target_.wFog) {
            // c3 is the row that gives the projected w, so the dot product is the depth the device
            // fogs by.
            out_.Line("dp4 oFog, %s, c[3]", pos_);
            return;
        }
        const RzInt32 f = map_.fog;
        out_.Line("dp4 r0.w, %s, c[3]", pos_);
        if (fog_ == 1) {
            // Linear fog is depth * x + y: with x -0.01 and y 1, a depth of 25 gives 0.75.
            out_.Line("mad oFog, r0.w, c[%d].x, c[%d].y", f, f);
            return;
        }
        // Exponential fog is 1 / 2^(depth * x), and mode 3 squares the exponent first. A product
        // of 2 gives 0.25 in mode 2 and 1 / 2^4 = 0.0625 in mode 3. As the base is 2, a density
        // meant for base e has to be scaled when x is set.
        out_.Line("mul r0.w, r0.w, c[%d].x", f);
        if (fog_ == 3) {
            out_.Line("mul r0.w, r0.w, r0.w");
        }
        // vs_1_1's expp gives 2^x in z only (w is 1); later profiles give it
        // in every component written.
        out_.Line("expp r0.z, r0.w");
        out_.Line("rcp oFog, r0.z");
    }

    void Normals() {
        if (n_ && normalise_) {
            // r5.w holds first the squared length, then its reciprocal root. The result goes to r5
            // even when the source is v3, since input registers cannot be written.
            out_.Line("dp3 r5.w, %s, %s", nrm_, nrm_);
            out_.Line("rsq r5.w, r5.w");
            out_.Line("mul r5.xyz, %s, r5.w", nrm_);
            nrm_ = "r5";
        }
        // The tangent frame, the environment maps and the reflection read the
        // normal's w, which a blended or normalised normal does not carry.
        const bool readsW = t2_ || IsOneOf(e_, {2, 3, 10, 11});
        // Compares register names: a normal still in v3 carries its own w and needs no copy.
        if (n_ && readsW && std::strcmp(nrm_, "v3") != 0) {
            out_.Line("mov %s.w, v3.w", nrm_);
        }
        // Effects that read a normal on a key without normals get (0, 0, 0, 1):
        // no bump offset, the centre of an environment map.
        if (!n_ && IsOneOf(e_, {1, 2, 3, 10, 11})) {
            // Comparing the position with itself gives 0 from slt and 1 from sge, so the vector
            // costs no constant register.
            out_.Line("slt r5, v0, v0");
            out_.Line("sge r5.w, v0.w, v0.w");
            nrm_ = "r5";
        }
    }

    // Bump-mapped keys (effect modes 8 and 9): the first light is a bump
    // light whose vector goes out in tangent space.
    void TangentBranch() {
        const RzInt32 b = map_.bones;
        if (c_ > 0) {
            if (c_ == 1) {
                // Relies on a0.x still holding the bone offset from Position. With more bones the
                // blended rows in r8 to r10 are used instead; they exist because this branch runs
                // only with normals.
                out_.Line("m3x3 r4.xyz, v13, c[a0.x + %d]", b);
            } else {
                out_.Line("m3x3 r4.xyz, v13, r8");
            }
            if (normalise_) {
                out_.Line("dp3 r4.w, r4, r4");
                out_.Line("rsq r4.w, r4.w");
                out_.Line("mul r4.xyz, r4, r4.w");
            }
            // Sets w to 0. The matrix instruction leaves it unwritten and normalising leaves a
            // reciprocal length in it, while the products below read all four components.
            out_.Line("slt r4.w, v13.w, v13.w");
        } else {
            out_.Line("mov r4, v13");
        }
        // The two lines form the cross product of tangent and normal. Tangent (1, 0, 0) and normal
        // (0, 0, 1) give r2 = (0, -1, 0), the third axis of the frame.
        out_.Line("mul r2, r4.zxyw, %s.yzxw", nrm_);
        out_.Line("mad r2, r4.yzxw, %s.zxyw, -r2", nrm_);
        if (normalise_) {
            out_.Line("dp3 r2.w, r2, r2");
            out_.Line("rsq r2.w, r2.w");
            out_.Line("mul r2.xyz, r2, r2.w");
        }
        if (prelit_) {
            out_.Line("mov oD0, v4");
        }
        const RzInt32 l = RZ_D3D9_REG_FIRST_LIGHT;
        // Prelit colours already occupy oD0, so the light vector moves to oD1. Mode 8 sends it to
        // oT2 instead; mode 9 cannot, as oT2 and oT3 carry its effect vectors.
        const char *colourOut = prelit_ ? "oD1" : "oD0";
        // Only one light is used: the first directional one, else the first point light, else the
        // first spot.
        if (d_ > 0) {
            out_.Line("dp3 r1.x, c[%d], r4", l);
            out_.Line("dp3 r1.y, c[%d], r2", l);
            out_.Line("dp3 r1.z, c[%d], %s", l, nrm_);
            out_.Line("dp3 r1.w, r1, r1");
            out_.Line("rsq r1.w, r1.w");
            out_.Line("mul r1.xyz, r1, r1.w");
            // Computes v * w + w, so a w of 0.5 moves components from the range -1 to 1 into 0 to
            // 1, which a colour output can carry.
            out_.Line("mad %s.xyz, r1, c[%d].w, c[%d].w", e_ == 8 ? "oT2" : colourOut, l, l);
        } else if (p_ > 0 || s_ > 0) {
            // Without directional lights c5 is the group register, followed by the light's
            // position and, for a spot, its axis and cone. The difference points from the light to
            // the vertex.
            out_.Line("add r7.xyz, -c[%d].xyz, %s.xyz", l + 1, pos_);
            out_.Line("dp3 r7.w, r7, r7");
            out_.Line("rsq r7.w, r7.w");
            out_.Line("mul r7.xyz, r7, r7.w");
            // In this branch no point lights means that the light is a spot, so each p_ == 0 step
            // here adds the cone.
            if (p_ == 0) {
                out_.Line("dp3 r9.w, r7, c[%d]", l + 2);
                out_.Line("mad r9.w, r9.w, c[%d].x, c[%d].y", l + 3, l + 3);
            }
            // r7.w is still the reciprocal distance from normalising, and rcp turns it back into
            // the distance. Attenuation is distance * x + y, not below w: x -0.1 and y 1 give 0.5
            // at distance 5.
            out_.Line("rcp r7.w, r7.w");
            out_.Line("mad r7.w, r7.w, c[%d].x, c[%d].y", l, l);
            out_.Line("max r7.w, r7.w, c[%d].w", l);
            if (p_ == 0) {
                // The cone factor stays within 0 and 1 (the cone register's w).
                out_.Line("max r9.w, r9.w, c[%d].w", l);
                out_.Line("min r9.w, r9.w, c[%d].w", l + 3);
            }
            out_.Line("dp3 r1.x, r7, r4");
            out_.Line("dp3 r1.y, r7, r2");
            out_.Line("dp3 r1.z, r7, %s", nrm_);
            out_.Line("dp3 r1.w, r1, r1");
            out_.Line("rsq r1.w, r1.w");
            out_.Line("mul r1.xyz, r1, r1.w");
            // Shortens the unit vector by the attenuation, so the light's strength travels in its
            // length.
            out_.Line("mul r1.xyz, r1, r7.w");
            if (p_ == 0) {
                out_.Line("mul r1.xyz, r1, r9.w");
            }
            // Scale and offset come from z here, because w of the same register is already the
            // lower limit used above.
            out_.Line("mad %s.xyz, r1, c[%d].z, c[%d].z", e_ == 8 ? "oT2" : colourOut, l, l);
        }
        if (e_ == 9) {
            // Turns the vectors in the two effect registers into tangent space, by the same three
            // axes as the light.
            const RzInt32 r = map_.effect;
            out_.Line("dp3 oT2.x, c[%d], r4", r);
            out_.Line("dp3 oT2.y, c[%d], r2", r);
            out_.Line("dp3 oT2.z, c[%d], %s", r, nrm_);
            out_.Line("dp3 oT3.x, c[%d], r4", r + 1);
            out_.Line("dp3 oT3.y, c[%d], r2", r + 1);
            out_.Line("dp3 oT3.z, c[%d], %s", r + 1, nrm_);
        }
        if (t_ >= 1) {
            // v(t_ + 4) is the last texture set: v5 with one set, v6 with two. With a single set
            // both outputs get the same coordinates.
            out_.Line("mov oT0.xy, v%d", t_ + 4);
            out_.Line("mov oT1.xy, v5");
        }
    }

    // One light's colour: accumulated into r11, or straight into oD0 for the
    // last light when no material colour follows.
    void ColourLine(RzInt32 reg, RzInt32 j) {
        // lightsLeft_ runs across all three kinds, so only the very last light of the key takes
        // the direct path. Each call must stand for exactly one light, or oD0 is written too early
        // or not at all.
        if (lightsLeft_ > 1 || matcol_) {
            out_.Line("mad r11.xyz, c[%d].xyz, r6.%s, r11.xyz", reg, kReplicate[j]);
        } else {
            // Writes all four components, so the light colour's w times its factor is added to
            // alpha; the accumulating line touches only xyz.
            out_.Line("mad oD0, c[%d], r6.%c, r11", reg, kLetter[j]);
        }
        lightsLeft_--;
    }

    void Lighting() {
        lightsLeft_ = d_ + p_ + s_;
        // Without a normal or a light only the ambient colour in c4 and the prelit colour remain.
        if (!(n_ && lightsLeft_ > 0)) {
            if (matcol_) {
                out_.Line(prelit_ ? "add r11, v4, c[4]" : "mov r11, c[4]");
                out_.Line("mul oD0, r11, c[%d]", map_.materialColour);
            } else {
                out_.Line(prelit_ ? "add oD0, v4, c[4]" : "mov oD0, c[4]");
            }
            return;
        }
        out_.Line(prelit_ ? "add r11, v4, c[4]" : "mov r11, c[4]");
        // Up to four lights share r6, one component each. Light 5 is j 1 of the second group, with
        // its direction in c15 and its colour in c16.
        for (RzInt32 g = 0; g < d_; g += 4) {
            const RzInt32 k = d_ - g < 4 ? d_ - g : 4;
            for (RzInt32 j = 0; j < k; j++) {
                out_.Line("dp3 r6.%c, c[%d], %s", kLetter[j], RZ_D3D9_REG_FIRST_LIGHT + 2 * (g + j), nrm_);
            }
            // The direction runs from the light to the surface, so a lit side gives a negative dot
            // product, which is negated here. w of the first light register is the lower limit for
            // every directional group.
            out_.Line("max r6.%s, c[5].w, -r6.%s", kMask[k - 1], kMask[k - 1]);
            for (RzInt32 j = 0; j < k; j++) {
                ColourLine(RZ_D3D9_REG_FIRST_LIGHT + 1 + 2 * (g + j), j);
            }
        }
        RzInt32 s = layout_.firstPoint;
        // A group is one register of reciprocal radii, then position and colour for each light.
        // Five lights from c5 put the first group in c5 to c13 and the second at c14.
        for (RzInt32 g = 0; g < p_; g += 4) {
            const RzInt32 k = p_ - g < 4 ? p_ - g : 4;
            const char *mask = kMask[k - 1];
            for (RzInt32 j = 0; j < k; j++) {
                const char l = kLetter[j];
                out_.Line("add r7.xyz, -c[%d].xyz, %s.xyz", s + 1 + 2 * j, pos_);
                out_.Line("dp3 r1.%c, r7, r7", l);
                out_.Line("rsq r1.%c, r1.%c", l, l);
                // r7 is deliberately not normalised: its length, the distance, is needed as a
                // factor in the attenuation below.
                out_.Line("dp3 r6.%c, %s, r7", l, nrm_);
            }
            // Clamping 1/d to at least 1/R and then subtracting 1/R gives 0 beyond the radius.
            // Multiplied by the dot product, which still contains d, the factor becomes cosine *
            // (1 - d / R). For radius 10, distance 4 and light straight on it is 4 * (0.25 - 0.1)
            // = 0.6.
            out_.Line("max r8.%s, c[%d].%s, r1.%s", mask, s, mask, mask);
            out_.Line("max r6.%s, c[%d].wwww, -r6.%s", mask, s + 1, mask);
            out_.Line("add r8.%s, -c[%d].%s, r8.%s", mask, s, mask, mask);
            out_.Line("mul r6.%s, r6.%s, r8.%s", mask, mask, mask);
            for (RzInt32 j = 0; j < k; j++) {
                ColourLine(s + 2 + 2 * j, j);
            }
            s += 2 * k + 1;
        }
        s = layout_.firstSpot;
        for (RzInt32 g = 0; g < s_; g += 4) {
            // Spot groups work like point groups, but each light takes four registers: position,
            // axis, cone and colour.
            const RzInt32 k = s_ - g < 4 ? s_ - g : 4;
            const char *mask = kMask[k - 1];
            for (RzInt32 j = 0; j < k; j++) {
                const char l = kLetter[j];
                out_.Line("add r7.xyz, -c[%d].xyz, %s.xyz", s + 1 + 4 * j, pos_);
                out_.Line("dp3 r1.%c, r7, r7", l);
                out_.Line("rsq r1.%c, r1.%c", l, l);
                out_.Line("dp3 r6.%c, %s, r7", l, nrm_);
                // Must follow the dot product with the normal, which needs the full length, and
                // precede the one with the axis, which needs a unit vector.
                out_.Line("mul r7.xyz, r7.xyz, r1.%c", l);
                out_.Line("dp3 r7.w, r7, c[%d]", s + 2 + 4 * j);
                out_.Line("mad r9.%c, r7.w, c[%d].x, c[%d].y", l, s + 3 + 4 * j, s + 3 + 4 * j);
            }
            out_.Line("max r8.%s, c[%d].%s, r1.%s", mask, s, mask, mask);
            out_.Line("max r9.%s, c[%d].wwww, r9.%s", mask, s + 1, mask);
            // A hard spot's cone factor is far above 1 inside the cone: keep
            // it at 1 (the cone register's w), as fixed function does.
            out_.Line("min r9.%s, r9.%s, c[%d].wwww", mask, mask, s + 3);
            out_.Line("max r6.%s, c[%d].wwww, -r6.%s", mask, s + 1, mask);
            out_.Line("add r8.%s, -c[%d].%s, r8.%s", mask, s, mask, mask);
            out_.Line("mul r6.%s, r6.%s, r8.%s", mask, mask, mask);
            out_.Line("mul r6.%s, r6.%s, r9.%s", mask, mask, mask);
            for (RzInt32 j = 0; j < k; j++) {
                ColourLine(s + 4 + 4 * j, j);
            }
            s += 4 * k + 1;
        }
        if (matcol_) {
            // Applied once to the finished sum, alpha included, which is why no light may write
            // oD0 directly when there is a material colour.
            out_.Line("mul oD0, r11, c[%d]", map_.materialColour);
        }
    }

    // Bump offset of effect modes 1, 3 and 11: set 0 as is on oT0, shifted
    // by the normal on oT1. Needs texture set 0.
    void BumpLines(RzInt32 r) {
        if (t_ < 1) {
            return;
        }
        // The normal is projected onto the two effect registers, and the results are the shift in
        // u and v.
        out_.Line("dp3 r9.x, %s, c[%d]", nrm_, r);
        out_.Line("dp3 r9.y, %s, c[%d]", nrm_, r + 1);
        out_.Line("mov oT0.xy, v5");
        out_.Line("add oT1.xy, r9.xy, v5.xy");
    }

    // Reflection vector into r7 from the eye position in register `eye`.
    void ReflectionLines(RzInt32 eye) {
        // The eye position must be in the space of pos_, that is, after morphing and skinning.
        // With V the unit vector to the eye, the result is 2 * (N . V) * N - V: N (0, 0, 1) and V
        // (0.6, 0, 0.8) give (-0.6, 0, 0.8).
        out_.Line("add r7.xyz, c[%d].xyz, -%s.xyz", eye, pos_);
        out_.Line("dp3 r7.w, r7, r7");
        out_.Line("rsq r7.w, r7.w");
        out_.Line("mul r7.xyz, r7, r7.w");
        out_.Line("dp3 r7.w, r7, %s", nrm_);
        out_.Line("add r7.w, r7.w, r7.w");
        out_.Line("mad r7, r7.w, %s, -r7", nrm_);
    }

    void TextureOutputs() {
        // For modes without effect registers this is the unused marker, and their cases do not
        // read it.
        const RzInt32 r = map_.effect;
        switch (e_) {
        case 1:
            BumpLines(r);
            break;
        case 2:
            // Without a texture set the environment coordinates move down to oT0. dp4 also adds
            // each register's w as an offset, so the normal's w has to be set.
            if (t_ == 0) {
                out_.Line("dp4 oT0.x, %s, c[%d]", nrm_, r);
                out_.Line("dp4 oT0.y, %s, c[%d]", nrm_, r + 1);
            } else {
                out_.Line("mov oT0.xy, v5");
                out_.Line("dp4 oT1.x, %s, c[%d]", nrm_, r);
                out_.Line("dp4 oT1.y, %s, c[%d]", nrm_, r + 1);
            }
            break;
        case 3:
            // Registers r and r + 1 belong to the bump offset, so the environment rows start at r
            // + 2.
            out_.Line("dp4 oT2.x, %s, c[%d]", nrm_, r + 2);
            out_.Line("dp4 oT2.y, %s, c[%d]", nrm_, r + 3);
            BumpLines(r);
            break;
        case 4:
            if (t_ >= 2) {
                out_.Line("mov oT0.xy, v6");
            }
            break;
        case 5:
            if (t_ >= 1) {
                out_.Line("mov oT0.xy, v5");
                out_.Line("mov oT1.xy, v5");
            }
            break;
        case 6:
        case 7: {
            // set is the input register, so set - 4 is the number of sets the key must have: one
            // for v5, two for v6.
            const RzInt32 set = e_ == 6 ? 5 : 6;
            if (t_ >= set - 4) {
                out_.Line("dp4 oT0.x, v%d, c[%d]", set, r);
                out_.Line("dp4 oT0.y, v%d, c[%d]", set, r + 1);
            }
            break;
        }
        case 8:
        case 9:
            // With a tangent frame, TangentBranch has already written the texture outputs.
            break;
        case 10:
            // The first effect register is the eye position; the next three are matrix rows that
            // turn the reflection for the lookup.
            ReflectionLines(r);
            if (t_ == 0) {
                out_.Line("dp3 oT0.x, r7, c[%d]", r + 1);
                out_.Line("dp3 oT0.y, r7, c[%d]", r + 2);
                out_.Line("dp3 oT0.z, r7, c[%d]", r + 3);
            } else {
                out_.Line("mov oT0.xy, v5");
                out_.Line("dp3 oT1.x, r7, c[%d]", r + 1);
                out_.Line("dp3 oT1.y, r7, c[%d]", r + 2);
                out_.Line("dp3 oT1.z, r7, c[%d]", r + 3);
            }
            break;
        case 11:
            BumpLines(r);
            // Six registers in order: two for the bump offset, one eye position and three matrix
            // rows.
            ReflectionLines(r + 2);
            out_.Line("dp3 oT2.x, r7, c[%d]", r + 3);
            out_.Line("dp3 oT2.y, r7, c[%d]", r + 4);
            out_.Line("dp3 oT2.z, r7, c[%d]", r + 5);
            break;
        default:
            for (RzInt32 i = 0; i < t_; i++) {
                out_.Line("mov oT%d.xy, v%d", i, i + 5);
            }
            break;
        }
    }

    TextWriter &out_;
    const RzD3D9ShaderTarget &target_;
    const RzD3D9ShaderRegisterLayout &layout_;
    const RzD3D9ShaderConstantMap &map_;
    RzInt32 d_, p_, s_, t_, c_, fog_, e_, profile_;
    // Lights ColourLine has still to write; Lighting sets it before the first one.
    RzInt32 lightsLeft_ = 0;
    bool morph_, prelit_, normalise_, matcol_, colourIndices_, n_, t2_;
    const char *pos_;
    const char *nrm_;
    const char *idx_;
};

}  // namespace

RzInt32 RzD3D9VertexShaderWriteText(RzD3D9VertexShaderKey key, const RzD3D9ShaderTarget *target,
                                    RzD3D9ShaderConstantMap *map, RzChar *buffer, RzInt32 capacity) {
    RzD3D9ShaderRegisterLayout layout;
    RzD3D9ShaderRegisterLayoutOf(key, target, &layout);
    // Filled before any check that can fail, so a caller may pass a null buffer to learn only the
    // registers, and has the map even when no text results.
    if (map != nullptr) {
        *map = layout.map;
    }
    if (buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // Leaves an empty, terminated string for the return on a target without a profile.
    buffer[0] = '\0';
    const char *version = nullptr;
    switch (target->profile) {
    case RZ_D3D9_PROFILE_VS_1_1: version = "vs_1_1"; break;
    case RZ_D3D9_PROFILE_VS_2_0: version = "vs_2_0"; break;
    case RZ_D3D9_PROFILE_VS_2_X: version = "vs_2_x"; break;
    default: return 0;
    }
    TextWriter out = {buffer, capacity, 0, false};
    Generator(key, *target, layout, out).Write(version);
    if (out.overflow) {
        // Cuts off the lines that did fit, so a caller never sees half a shader. The return value
        // is the text's length without the null, and 0 stands for every failure.
        buffer[0] = '\0';
        return 0;
    }
    return out.length;
}
