// The CPU side of the renderer's living parts: pointer drivers and their spring, shape parameter
// drivers, volumetric shapes, host frames, the static kernel schedule and the resize rules. No
// GPU is involved; every case is a row of inputs and the exact outcome.

#include "velmora_shader_library/library_host_frames/host_frame.h"
#include "velmora_shader_library/library_renderer/compute_programs.h"
#include "velmora_shader_library/library_renderer/pointer_drivers.h"
#include "velmora_shader_library/library_shapes/shape_parameters.h"
#include "velmora_shader_library/library_shapes/volumetric_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace library_renderer;

namespace {

// The error text is streamed only when the expectation fails, so reading it for a good parse never
// happens. Bad input is recorded as a non-fatal failure and yields an empty value, so the calling
// test keeps running.
JsonValue json(std::string_view text)
{
    auto value = parse_json_value(text);
    EXPECT_TRUE(value.ok()) << value.error() << " in " << text;
    return value.ok() ? value.value() : JsonValue{};
}

// Folds a result into one string so that a table row can hold either success or the exact error
// text, and a single EXPECT_EQ covers both.
template <typename T>
std::string outcome(const ReadResult<T>& result)
{
    return result.ok() ? "ok" : result.error();
}

// Copies the bytes out instead of casting the pointer, since an offset carries no promise of float
// alignment. Nothing checks the range here: the caller must keep offset + 4 within the image.
float f32_at(const ByteImage& bytes, std::size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Needed for fields stored as integers, such as activeRes in the march record. Reading 256 stored
// as u32 through f32_at would give a tiny denormal instead.
std::uint32_t u32_at(const ByteImage& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void put_f32(ByteImage& bytes, std::size_t offset, float value) { std::memcpy(bytes.data() + offset, &value, 4); }

// The offset is JSON text rather than a number so that rows can pass forms such as 16.0, -8 or a
// value close to 2^64. The fixed nodeId and prop give the driver the key "n.p", which the
// inheritance checks rely on.
std::string driver_runtime(std::string config, std::string offset = "16")
{
    return R"({"drivers":[{"kind":"mouse-position","type":"vec2f","nodeId":"n","prop":"p","offset":)" + offset +
           R"(,"config":)" + config + "}]}";
}

// Builds one driver at byte 16 of an 80-byte uniform buffer, so its x output is read at 16 and its
// y output at 20 in the tests below. A failed build returns an empty vector, and a caller that
// indexes it must have seen a good build.
std::vector<PointerDriver> drivers_of(const std::string& config)
{
    auto built = build_pointer_drivers(json(driver_runtime(config)), 80);
    EXPECT_TRUE(built.ok()) << outcome(built);
    return built.ok() ? built.value() : std::vector<PointerDriver>{};
}

}  // namespace

// Each row breaks one rule of a driver entry and names the first error it must raise. A missing or
// non-array "drivers" value counts as no drivers, while a bad element inside the array is an
// error.
TEST(PointerDriversTest, BuildChecksEveryEntry)
{
    const std::string ok = R"({"type":"mouse-position"})";
    struct Row {
        std::string runtime;
        std::uint64_t length;
        std::string result;
    };
    // A vec2f takes 8 bytes, so 72 is the last offset that fits in 80 and 73 is refused. The
    // offset 18446744073709551612 is 2^64 - 4: adding 8 in 64 bits wraps to 4, which would pass a
    // plain "end <= length" test, so the range check must not rely on that sum. The offset must
    // also be an integer in the JSON, which is why 16.0 counts as missing. Smoothing and momentum
    // accept 1 but nothing above it, and nothing below 0.
    const Row rows[] = {
        {R"({})", 80, "ok"},
        {R"({"drivers":{}})", 80, "ok"},
        {driver_runtime(ok), 80, "ok"},
        {R"({"drivers":[5]})", 80, "unsupported pointer driver"},
        {R"({"drivers":[{"kind":"mouse-position","type":"vec3f","offset":0,"config":{"type":"mouse-position"}}]})", 80,
         "unsupported pointer driver"},
        {R"({"drivers":[{"type":"vec2f","offset":0,"config":{"type":"mouse-position"}}]})", 80,
         "unsupported pointer driver"},
        {driver_runtime(ok, "16.0"), 80, "driver offset missing"},
        {driver_runtime(ok, "-8"), 80, "driver offset missing"},
        {R"({"drivers":[{"kind":"mouse-position","type":"vec2f","config":{"type":"mouse-position"}}]})", 80,
         "driver offset missing"},
        {driver_runtime(ok, "72"), 80, "ok"},
        {driver_runtime(ok, "73"), 80, "driver outside uniform buffer"},
        {driver_runtime(ok, "18446744073709551612"), 80, "driver outside uniform buffer"},
        {R"({"drivers":[{"kind":"mouse-position","type":"vec2f","offset":0}]})", 80, "driver config missing"},
        {driver_runtime(R"({})"), 80, "missing field `type`"},
        {driver_runtime(R"({"type":"mouse"})"), 80, "unsupported mouse driver configuration"},
        {driver_runtime(R"({"type":"mouse-position","smoothing":1.5})"), 80, "unsupported mouse driver configuration"},
        {driver_runtime(R"({"type":"mouse-position","momentum":-0.1})"), 80, "unsupported mouse driver configuration"},
        {driver_runtime(R"({"type":"mouse-position","smoothing":1,"momentum":1})"), 80, "ok"},
        {driver_runtime(R"({"type":"mouse-position","x":"Mouse"})"), 80,
         "mouse driver axis must be mouse or finite number"},
        {driver_runtime(R"({"type":"mouse-position","y":true})"), 80,
         "mouse driver axis must be mouse or finite number"},
        {driver_runtime(R"({"type":"mouse-position","x":"mouse","y":0.25})"), 80, "ok"},
    };
    // The runtime text is streamed with each mismatch because the rows have no other label.
    for (const Row& row : rows)
        EXPECT_EQ(outcome(build_pointer_drivers(json(row.runtime), row.length)), row.result) << row.runtime;
}

// Here nodeId is a number and prop is absent. Neither raises an error; each contributes an empty
// part to the key.
TEST(PointerDriversTest, KeyAndInitialState)
{
    auto built = build_pointer_drivers(
        json(R"({"drivers":[{"kind":"mouse-position","type":"vec2f","offset":8,"nodeId":7,
                 "config":{"type":"mouse-position","originX":0.592,"originY":0.6448}}]})"),
        80);
    ASSERT_TRUE(built.ok()) << built.error();
    const PointerDriver& d = built.value().at(0);
    // Only the separator is left: the number 7 is not turned into text. Entries lacking both names
    // therefore share one key, which matters because state is carried over by key.
    EXPECT_EQ(d.key, ".");
    EXPECT_EQ(d.offset, 8u);
    // The state keeps the origin as unrounded doubles and with y as configured. The flip to 1 - y
    // is applied only when a frame writes its output.
    EXPECT_EQ(d.position, (std::array<double, 2>{0.592, 0.6448}));
    EXPECT_FALSE(d.engaged);
}

// The arguments are position, velocity, target, smoothing, momentum and elapsed seconds. The test
// pins the two shortcuts first, then the integration scheme, then how momentum shapes the motion.
TEST(PointerDriversTest, SpringStepIntegratesInSubsteps)
{
    // Smoothing 0 means no spring: the position lands on the target and the incoming velocity of 3
    // is dropped.
    EXPECT_EQ(spring_step(0.1, 3.0, 0.7, 0, 0, 0.05), (SpringState{0.7, 0}));
    // With no elapsed time the state passes through untouched, velocity included, so a repeated
    // frame cannot disturb the motion.
    EXPECT_EQ(spring_step(0.1, 3.0, 0.7, 0.5, 0, 0), (SpringState{0.1, 3.0}));
    // 0.1 s is six substeps of 1/60 s each.
    double k = 200.0 * std::pow(0.01, 0.5);
    // Twice the root of k is critical damping for unit mass, and momentum takes away up to 85
    // percent of it. With smoothing 0.5, k is 200 x 0.1 = 20, and momentum 0.3 leaves a factor of
    // 0.745, so c is about 6.66.
    double c = 2.0 * std::sqrt(k) * (1.0 - 0.85 * 0.3);
    double p = 0.2, v = 0, h = 0.1 / 6;
    // The velocity is updated first and the position then uses the new velocity (semi-implicit
    // Euler). Swapping the two lines gives different numbers and loses the stability of this
    // scheme.
    for (int i = 0; i < 6; ++i) {
        v += h * (k * (0.8 - p) - c * v);
        p += h * v;
    }
    // The comparison is exact on doubles, so the library has to evaluate the same expressions in
    // the same order. Even a regrouping that is equal on paper can change the last bit and fail
    // here.
    EXPECT_EQ(spring_step(0.2, 0, 0.8, 0.5, 0.3, 0.1), (SpringState{p, v}));
    // Smoothing 1 at momentum 0 approaches without overshoot; momentum 1 overshoots.
    SpringState calm{0.2, 0}, lively{0.2, 0};
    double calm_peak = 0, lively_peak = 0;
    // 600 steps of 1/60 s cover 10 s. At smoothing 1 the stiffness is only 200 x 0.01 = 2, so the
    // slow spring needs a run of this length to come close to 0.8.
    for (int i = 0; i < 600; ++i) {
        calm = spring_step(calm.position, calm.velocity, 0.8, 1, 0, 1.0 / 60);
        lively = spring_step(lively.position, lively.velocity, 0.8, 1, 1, 1.0 / 60);
        calm_peak = std::max(calm_peak, calm.position);
        lively_peak = std::max(lively_peak, lively.position);
    }
    EXPECT_LE(calm_peak, 0.8);
    // Guards against passing the no-overshoot check trivially: a spring that never moved would
    // also stay below 0.8.
    EXPECT_GT(calm_peak, 0.79);
    EXPECT_GT(lively_peak, 0.8);
}

// Checks the bytes written at 16 and 20 for a driver at rest, for one without smoothing, and for
// axes fixed to a number.
TEST(PointerDriversTest, FramesWriteOutputs)
{
    ByteImage bytes(80, 0);
    auto at_rest = drivers_of(R"({"type":"mouse-position","originX":0.592,"originY":0.6448,"smoothing":0.4})");
    // The pointer at 0.9 is inactive, so every frame must keep writing the configured origin, even
    // with half a second between frames.
    for (double t : {0.0, 0.5, 1.0}) {
        ASSERT_TRUE(update_pointer_drivers(at_rest, t, t - 0.5, {0.9f, 0.9f}, false, bytes).ok());
        EXPECT_EQ(f32_at(bytes, 16), 0.592f);
        // The subtraction happens in double and only its result is narrowed. Narrowing 0.6448
        // first could differ in the last bit and break the exact comparison.
        EXPECT_EQ(f32_at(bytes, 20), static_cast<float>(1.0 - 0.6448));
    }

    // With no smoothing configured the output equals the pointer at once, even on a first frame
    // that has no previous time. The y value is flipped: 1 - 0.125 = 0.875.
    auto exact = drivers_of(R"({"type":"mouse-position"})");
    ASSERT_TRUE(update_pointer_drivers(exact, 0, std::nullopt, {0.25f, 0.125f}, true, bytes).ok());
    EXPECT_EQ(f32_at(bytes, 16), 0.25f);
    EXPECT_EQ(f32_at(bytes, 20), 0.875f);

    struct Row {
        std::string config;
        bool active;
        float x;
    };
    // A numeric axis ignores the pointer, so active and inactive frames agree. Reach stretches the
    // distance from 0.5: 0.5 + 2 x (0.8 - 0.5) = 1.1, and inverting mirrors that to -0.1. Both
    // results lie outside 0..1, so the output must not be clamped.
    const Row numeric[] = {
        {R"({"type":"mouse-position","x":0.8,"reach":2})", false, 1.1f},
        {R"({"type":"mouse-position","x":0.8,"reach":2})", true, 1.1f},
        {R"({"type":"mouse-position","x":0.8,"reach":2,"invertX":true})", true, -0.1f},
    };
    for (const Row& row : numeric) {
        auto drivers = drivers_of(row.config);
        ASSERT_TRUE(update_pointer_drivers(drivers, 1, 0.9, {0.3f, 0.3f}, row.active, bytes).ok());
        EXPECT_EQ(f32_at(bytes, 16), row.x) << row.config;
    }
}

// A spring that started at the origin would make the effect sweep across on the first touch. The
// first active frame therefore places the driver on the pointer despite its smoothing, and later
// frames use the spring.
TEST(PointerDriversTest, FirstContactSnapsThenGlidesBack)
{
    for (double momentum : {0.0, 0.5}) {
        ByteImage bytes(80, 0);
        // std::to_string prints six decimals, so 0.5 becomes 0.500000, which is still a valid JSON
        // number.
        auto drivers = drivers_of(R"({"type":"mouse-position","smoothing":0.6,"momentum":)" + std::to_string(momentum) +
                                  "}");
        ASSERT_TRUE(update_pointer_drivers(drivers, 1.0, 0.9, {0.2f, 0.3f}, true, bytes).ok());
        EXPECT_EQ(f32_at(bytes, 16), 0.2f);
        // The pointer arrives as a float, and double(0.3f) is not the double 0.3. Writing 1.0 -
        // 0.3 here would test a slightly different number.
        EXPECT_EQ(f32_at(bytes, 20), static_cast<float>(1.0 - double(0.3f)));
        EXPECT_TRUE(drivers[0].engaged);
        double largest = 0;
        double t = 1.0;
        // The update takes the current time before the previous one, so each pass spans one 1/60 s
        // frame. The pointer still reports 0.2, but as inactive, and the target becomes the
        // default origin of 0.5.
        for (int i = 0; i < 600; ++i, t += 1.0 / 60) {
            ASSERT_TRUE(update_pointer_drivers(drivers, t + 1.0 / 60, t, {0.2f, 0.3f}, false, bytes).ok());
            largest = std::max(largest, drivers[0].position[0]);
        }
        // The largest x shows whether the return passed the origin. Without momentum it must creep
        // up to 0.5 and stop; with momentum 0.5 it must swing beyond before it settles.
        if (momentum == 0)
            EXPECT_LE(largest, 0.5);
        else
            EXPECT_GT(largest, 0.5);
        EXPECT_NEAR(drivers[0].position[0], 0.5, 1e-6);
        // The flag stays set after the pointer has left; it records that contact has happened, not
        // that the pointer is present now.
        EXPECT_TRUE(drivers[0].engaged);
    }
}

// Three equal drivers are given gaps of 0.25 s, about 0.1 s and -0.5 s. The first two must agree
// exactly, so a long stall moves the spring no further than about a tenth of a second would.
TEST(PointerDriversTest, DeltaTimeIsClampedAndCarriedByKey)
{
    ByteImage bytes(80, 0);
    const std::string config = R"({"type":"mouse-position","smoothing":0.5})";
    auto late = drivers_of(config);
    auto capped = drivers_of(config);
    auto backwards = drivers_of(config);
    // This first active frame uses up the snap for all three drivers. Without it the next update
    // would jump straight to 0.9 and the time step would have no effect on the result.
    for (auto* d : {&late, &capped, &backwards}) ASSERT_TRUE(update_pointer_drivers(*d, 1, 0.9, {0.2f, 0.2f}, true, bytes).ok());
    ASSERT_TRUE(update_pointer_drivers(late, 2.25, 2.0, {0.9f, 0.9f}, true, bytes).ok());
    ASSERT_TRUE(update_pointer_drivers(capped, 2.1, 2.0, {0.9f, 0.9f}, true, bytes).ok());
    ASSERT_TRUE(update_pointer_drivers(backwards, 1.5, 2.0, {0.9f, 0.9f}, true, bytes).ok());
    EXPECT_EQ(late[0].position, capped[0].position);
    // Time running backwards counts as no time: the driver stays at the first contact value
    // instead of integrating a negative step.
    EXPECT_EQ(backwards[0].position[0], double(0.2f));

    std::vector<PointerDriver> fresh = drivers_of(config);
    // The built key is "n.p". Changing it shows that a driver with no namesake in the old list
    // keeps its fresh state.
    fresh[0].key = "other.p";
    inherit_pointer_drivers(fresh, late);
    EXPECT_FALSE(fresh[0].engaged);
    // With the keys equal, position, velocity and the engaged flag all move over, so replacing the
    // drivers does not restart a motion in progress.
    fresh[0].key = "n.p";
    inherit_pointer_drivers(fresh, late);
    EXPECT_TRUE(fresh[0].engaged);
    EXPECT_EQ(fresh[0].position, late[0].position);
    EXPECT_EQ(fresh[0].velocity, late[0].velocity);
}

namespace {

// Holds everything that resolving a parameter reads, plus the smoothing states it updates. One
// instance has to be reused across calls for a smoothed value to carry on from the last frame.
struct ShapeInputs {
    std::map<std::string, double> defaults;
    std::map<std::string, JsonValue> config;
    library_shapes::SmoothingStates smoothing;
};

// Takes the inputs by non-const reference because resolving can write to the smoothing map. Twelve
// significant digits hide rounding noise in the last places, so the tables can hold short texts
// such as "0.5". An error text takes the place of the number.
std::string resolved(ShapeInputs& in, const std::string& name, double time, double dt = 0,
                     std::array<double, 2> pointer = {0.5, 0.5})
{
    auto value = library_shapes::resolve_shape_value(name, {in.defaults, in.config, time, in.smoothing}, dt, pointer);
    if (!value) return value.error();
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", value.value());
    return text;
}

// Prepares a single parameter named radius with both a default and a config entry, so that a row
// can tell which of the two was used.
ShapeInputs driver(std::string text, double fallback = 0.4)
{
    ShapeInputs in;
    in.defaults["radius"] = fallback;
    in.config["radius"] = json(text);
    return in;
}

}  // namespace

// A plain number replaces the default. Text, null, arrays and objects without a known type quietly
// fall back to it, but a driver object with a non-numeric field is an error.
TEST(ShapeParametersTest, DefaultsNumbersAndFallbacks)
{
    struct Row {
        std::string config;  // empty: no config entry
        std::string result;
    };
    // The numeric fields are checked before the type is considered: "spin" alone falls back to
    // 0.4, yet "spin" with outputMin given as text fails, as does an object that has a null
    // outputMax and no type at all.
    const Row rows[] = {
        {"", "0.4"},
        {"0.25", "0.25"},
        {"3", "3"},
        {R"("big")", "0.4"},
        {"null", "0.4"},
        {"[1]", "0.4"},
        {"{}", "0.4"},
        {R"({"outputMin":0,"outputMax":1})", "0.4"},
        {R"({"outputMin":0,"outputMax":1,"type":"spin"})", "0.4"},
        {R"({"outputMin":"0","type":"spin"})", "shape driver field must be numeric"},
        {R"({"outputMax":null})", "shape driver field must be numeric"},
        {R"({"type":"auto-animate","speed":null})", "shape driver field must be numeric"},
        {R"({"type":"mouse","curve":"x"})", "shape driver field must be numeric"},
    };
    for (const Row& row : rows) {
        // The empty text must not reach json(), which would record a parse failure. Such a row
        // gets no config entry, and the line below supplies the default it has to fall back to.
        ShapeInputs in = row.config.empty() ? ShapeInputs{} : driver(row.config);
        in.defaults["radius"] = 0.4;
        EXPECT_EQ(resolved(in, "radius", 0), row.result) << row.config;
    }
    // A name found in neither map resolves to 0 and is not an error.
    ShapeInputs none;
    EXPECT_EQ(resolved(none, "radius", 0), "0");
}

// At speed 1 one cycle lasts 5 s. The default mode goes up and back within it, reaching the
// maximum at 2.5 s, while loop mode runs from minimum to maximum and starts again.
TEST(ShapeParametersTest, AutoAnimateSweeps)
{
    struct Row {
        std::string driver;
        double time;
        std::string result;
    };
    const std::string sine = R"({"type":"auto-animate","outputMin":0,"outputMax":1})";
    const std::string loop = R"({"type":"auto-animate","outputMin":0,"outputMax":1,"mode":"loop","easing":"linear"})";
    // Time 0.625 is an eighth of the cycle, and the way up and back doubles that to 0.25. The sine
    // ease gives (1 - cos(pi/4)) / 2 = 0.1464..., and quad gives 2 x 0.25^2 = 0.125, so 2 + 2 x
    // 0.125 = 2.25. A negative speed wraps into the cycle: -0.25 becomes 0.75 in loop mode. The
    // waveform name counts only when easing is absent: the numeric easing 3 still blocks it and
    // yields the sine curve.
    const Row rows[] = {
        {sine, 0, "0"},
        {sine, 1.25, "0.5"},
        {sine, 2.5, "1"},
        {sine, 5, "0"},
        {R"({"type":"auto-animate","outputMin":0,"outputMax":1,"mode":"loop"})", 2.5, "0.5"},
        {loop, 4.99, "0.998"},
        {R"({"type":"auto-animate","outputMin":0,"outputMax":1,"speed":-1,"easing":"linear"})", 1.25, "0.5"},
        {R"({"type":"auto-animate","outputMin":0,"outputMax":1,"speed":-1,"mode":"loop","easing":"linear"})", 1.25,
         "0.75"},
        {R"({"type":"auto-animate","outputMin":0,"outputMax":1,"easing":3,"waveform":"linear"})", 0.625, "0.146446609407"},
        {R"({"type":"auto-animate","outputMin":0,"outputMax":1,"waveform":"linear"})", 0.625, "0.25"},
        {R"({"type":"auto-animate","outputMin":2,"outputMax":4,"easing":"quad"})", 0.625, "2.25"},
    };
    for (const Row& row : rows) {
        ShapeInputs in = driver(row.driver);
        EXPECT_EQ(resolved(in, "radius", row.time), row.result) << row.driver << " at " << row.time;
    }
}

// All rows share a tolerance of 1e-12, which the ends of expo meet only if 0 and 1 are treated as
// special cases: the usual power formula is off by about 0.0005 there.
TEST(ShapeParametersTest, EasingCurves)
{
    using library_shapes::apply_easing;
    struct Row {
        const char* name;
        double t;
        double value;
    };
    const Row rows[] = {
        {"bounce", 1, 1}, {"bounce", 0, 0},    {"expo", 0.5, 0.5},  {"expo", 0, 0},     {"expo", 1, 1},
        {"quad", 0.25, 0.125}, {"quad", 0.75, 0.875}, {"linear", 0.3, 0.3}, {"sine", 0.5, 0.5}, {"Linear", 0, 0},
    };
    for (const Row& row : rows) EXPECT_NEAR(apply_easing(row.name, row.t), row.value, 1e-12) << row.name << row.t;
    // Names are case-sensitive and an unknown one gets the sine curve. At 1/3 the two differ
    // clearly: linear would give 0.333, while sine gives (1 - cos(60 degrees)) / 2 = 0.25.
    EXPECT_NEAR(apply_easing("Linear", 1.0 / 3), 0.25, 1e-12);
}

// The pointer coordinate is mapped into the output range directly, and y is not flipped here,
// unlike in the pointer drivers: 0.75 on a range of 0..2 gives 1.5.
TEST(ShapeParametersTest, MouseDriverFollowsThePointer)
{
    ShapeInputs exact = driver(R"({"type":"mouse","outputMin":0,"outputMax":2})");
    EXPECT_EQ(resolved(exact, "radius", 0, 0.016, {0.25, 0.75}), "0.5");
    ShapeInputs vertical = driver(R"({"type":"mouse","outputMin":0,"outputMax":2,"axis":"y"})");
    EXPECT_EQ(resolved(vertical, "radius", 0, 0.016, {0.25, 0.75}), "1.5");
    ShapeInputs floor = driver(R"({"type":"mouse","outputMin":1,"outputMax":3})");
    // The coordinate is held at 0.001 or more, so a pointer on the very edge gives 1 + 2 x 0.001 =
    // 1.002 rather than 1.
    EXPECT_EQ(resolved(floor, "radius", 0, 0.016, {0, 0}), "1.002");
    ShapeInputs curved = driver(R"({"type":"mouse","outputMin":0,"outputMax":1,"curve":1})");
    // Curve 1 raises the coordinate to the power of a quarter: 0.0625^0.25 = 0.5.
    EXPECT_EQ(resolved(curved, "radius", 0, 0.016, {0.0625, 0}), "0.5");

    for (double momentum : {0.0, 1.0}) {
        ShapeInputs soft = driver(R"({"type":"mouse","outputMin":0,"outputMax":1,"smoothing":1,"momentum":)" +
                                  std::to_string(momentum) + "}");
        // The first smoothed call has no stored state, so it starts on the pointer with zero
        // velocity. It does not glide in from the default of 0.4.
        EXPECT_EQ(resolved(soft, "radius", 0, 0, {0.2, 0}), "0.2");
        // The state is stored under the parameter name, so two smoothed parameters of one shape do
        // not share a spring.
        EXPECT_EQ(soft.smoothing.at("radius"), (library_shapes::SmoothingState{0.2, 0}));
        double peak = 0;
        // The same inputs are passed on each of the 600 frames, so the stored state moves on by
        // 1/60 s a time, 10 s in all. The value returns through its 12-digit text, which can round
        // a value just short of 0.8 up to it; the bound below includes 0.8.
        for (int i = 0; i < 600; ++i) peak = std::max(peak, std::stod(resolved(soft, "radius", 0, 1.0 / 60, {0.8, 0})));
        if (momentum == 0)
            EXPECT_LE(peak, 0.8);
        else
            EXPECT_GT(peak, 0.8);
    }
}

namespace {

// A march record layout with all 24 fields: rot @0..20, rBound @24, spanX @28, spanY @32,
// originX @36, originY @40, activeRes (u32) @44, pA..pD @48..60, mb0..mb7 (vec3f) @64 + 16 i.
std::string march_layout()
{
    // The rotation pairs are a nested struct, so reaching cx or sx means going through a second
    // level of members and adding its offset to that of rot.
    std::string members = R"("rot":{"type":"struct","offset":0,"size":24,"members":{
        "cx":{"type":"f32","offset":0,"size":4},"sx":{"type":"f32","offset":4,"size":4},
        "cy":{"type":"f32","offset":8,"size":4},"sy":{"type":"f32","offset":12,"size":4},
        "cz":{"type":"f32","offset":16,"size":4},"sz":{"type":"f32","offset":20,"size":4}}})";
    const char* scalars[] = {"rBound", "spanX", "spanY", "originX", "originY"};
    for (int i = 0; i < 5; ++i)
        members += ",\"" + std::string(scalars[i]) + "\":{\"type\":\"f32\",\"offset\":" + std::to_string(24 + 4 * i) +
                   ",\"size\":4}";
    // This is the one integer in the record. The fragment uniform holds the same resolution as a
    // float, so the two have to be written and read differently.
    members += R"(,"activeRes":{"type":"u32","offset":44,"size":4})";
    const char* slot_names[] = {"pA", "pB", "pC", "pD"};
    for (int i = 0; i < 4; ++i)
        members += ",\"" + std::string(slot_names[i]) + "\":{\"type\":\"f32\",\"offset\":" + std::to_string(48 + 4 * i) +
                   ",\"size\":4}";
    // WGSL aligns a vec3f to 16 bytes though it fills only 12. The last one starts at 64 + 16 x 7
    // = 176 and ends at 188, which the struct size rounds up to 192.
    for (int i = 0; i < 8; ++i)
        members += ",\"mb" + std::to_string(i) + "\":{\"type\":\"vec3f\",\"offset\":" + std::to_string(64 + 16 * i) +
                   ",\"size\":12}";
    return R"({"type":"struct","offset":0,"size":192,"members":{)" + members + "}}";
}

// Uniform: 96 bytes, fragment fields at 64..84, live scale at 88.
std::map<std::string, std::string> shape_fields()
{
    // Each value is raw JSON text, so strings carry their own quotes. A test changes or removes
    // one entry and leaves the rest valid, which ties the resulting error to that single edit.
    return {
        {"nodeId", R"("shape")"},
        {"shapeType", R"("sphere3D")"},
        {"config", "{}"},
        {"defaults", "{}"},
        {"marchBufferKey", R"("march")"},
        {"marchLayout", march_layout()},
        {"kernelFile", R"("march.wgsl")"},
        {"maxRes", "1024"},
        {"workgroupSize", "[16,16,1]"},
        {"scaleOffset", "88"},
        {"domain", R"({"originX":-1,"originY":-1,"spanX":0.5,"spanY":0.25,"rBound":0.75})"},
        {"extraFields", R"({"_vfOriginX":64,"_vfOriginY":68,"_vfSpanX":72,"_vfSpanY":76,"_vfActiveRes":80,"_vfRBound":84})"},
    };
}

// Values are pasted in unescaped and must already be valid JSON. A text longer than the opening
// brace means that an entry was written before, and only then is a comma added.
std::string object_text(const std::map<std::string, std::string>& fields)
{
    std::string text = "{";
    for (const auto& [key, value] : fields) text += (text.size() > 1 ? ",\"" : "\"") + key + "\":" + value;
    return text + "}";
}

// Supplies what a shape entry is checked against: a uniform length of 96 bytes and one static
// kernel. The kernel has a file name and a different entry name so that a lookup by the wrong one
// shows up.
Manifest shape_manifest(const std::string& runtime)
{
    Manifest m;
    m.uniform.byteLength = 96;
    ComputeSpec kernel;
    kernel.kind = "static";
    kernel.file = "march.wgsl";
    kernel.entry = "main";
    kernel.workgroups = {1, 1, 1};
    m.computeKernels.push_back(kernel);
    m.runtime = json(runtime);
    return m;
}

// The size must match the 192 bytes that march_layout declares, and the key must match
// marchBufferKey in the default fields.
std::map<std::string, ByteImage> march_buffers() { return {{"march", ByteImage(192, 0)}}; }

std::string build_shapes(const std::map<std::string, std::string>& fields)
{
    Manifest m = shape_manifest("{\"volumetrics\":[" + object_text(fields) + "]}");
    return outcome(library_shapes::build_volumetric_shapes(m, march_buffers()));
}

// Meant for fields that are expected to pass. A refusal is recorded as a failure and a default
// shape is returned, so the calling test goes on with an unusable shape and its later failures
// follow from this one.
library_shapes::VolumetricShape one_shape(std::map<std::string, std::string> fields)
{
    Manifest m = shape_manifest("{\"volumetrics\":[" + object_text(fields) + "]}");
    auto built = library_shapes::build_volumetric_shapes(m, march_buffers());
    EXPECT_TRUE(built.ok()) << outcome(built);
    return built.ok() ? built.value().at(0) : library_shapes::VolumetricShape{};
}

}  // namespace

// Starts from a valid entry and edits one field per row, mostly at the exact edge of a limit, so
// that moving a limit by one breaks a row.
TEST(VolumetricShapesTest, SetupChecksTheContract)
{
    using Edit = std::pair<std::string, std::string>;  // key, JSON text; empty text removes the key
    struct Row {
        std::vector<Edit> edits;
        std::string result;
    };
    const std::string fields_without_rbound =
        R"({"_vfOriginX":64,"_vfOriginY":68,"_vfSpanX":72,"_vfSpanY":76,"_vfActiveRes":80})";
    // Resolution may run from 256 to 4096, both included. A float at 92 ends exactly at byte 96,
    // so 92 passes and 93 fails, for the live scale and the fragment fields alike. The offset
    // 18446744073709551614 is 2^64 - 2 and would wrap to 2 when 4 is added. The kernel is found by
    // file, so its entry name "main" does not match. Shape names are case-sensitive.
    const Row rows[] = {
        {{}, "ok"},
        {{{"shapeType", R"("Sphere3D")"}}, "unsupported volumetric shape Sphere3D"},
        {{{"shapeType", R"("metaballs3D")"}}, "ok"},
        {{{"maxRes", "255"}}, "unsupported volumetric resolution/dispatch contract"},
        {{{"maxRes", "4097"}}, "unsupported volumetric resolution/dispatch contract"},
        {{{"maxRes", "256"}}, "ok"},
        {{{"maxRes", "4096"}}, "ok"},
        {{{"workgroupSize", "[8,8,1]"}}, "unsupported volumetric resolution/dispatch contract"},
        {{{"scaleOffset", "92"}}, "ok"},
        {{{"scaleOffset", "93"}}, "unsupported volumetric resolution/dispatch contract"},
        {{{"scaleOffset", "18446744073709551614"}}, "unsupported volumetric resolution/dispatch contract"},
        {{{"domain", R"({"originX":-5,"originY":0,"spanX":1,"spanY":1,"rBound":1})"}}, "ok"},
        {{{"domain", R"({"originX":0,"originY":0,"spanX":0,"spanY":1,"rBound":1})"}}, "invalid volumetric field domain"},
        {{{"footprintScale", "-1"}}, "invalid volumetric field domain"},
        {{{"marchBufferKey", R"("other")"}}, "volumetric march buffer missing"},
        {{{"kernelFile", R"("main")"}}, "volumetric kernel missing"},
        {{{"extraFields", fields_without_rbound}}, "volumetric fragment field missing"},
        {{{"extraFields", R"({"_vfOriginX":64,"_vfOriginY":68,"_vfSpanX":72,"_vfSpanY":76,"_vfActiveRes":80,"_vfRBound":92})"}},
         "ok"},
        {{{"extraFields", R"({"_vfOriginX":64,"_vfOriginY":68,"_vfSpanX":72,"_vfSpanY":76,"_vfActiveRes":80,"_vfRBound":93})"}},
         "volumetric fragment field outside uniform buffer"},
        {{{"nodeId", ""}}, "missing field `nodeId`"},
    };
    for (const Row& row : rows) {
        auto fields = shape_fields();
        for (const auto& [key, value] : row.edits) {
            // An empty text stands for a missing field. Storing it instead would produce broken
            // JSON and test the parser rather than the contract.
            if (value.empty())
                fields.erase(key);
            else
                fields[key] = value;
        }
        EXPECT_EQ(build_shapes(fields), row.result) << object_text(fields).substr(0, 120);
    }
    // None of these runtimes holds a shape, so the build succeeds with an empty list and does not
    // ask for any march buffer; none is passed.
    for (const char* runtime : {"{}", R"({"volumetrics":{}})", R"({"volumetrics":"x"})", R"({"volumetrics":[]})"}) {
        auto built = library_shapes::build_volumetric_shapes(shape_manifest(runtime), {});
        ASSERT_TRUE(built.ok()) << runtime;
        EXPECT_TRUE(built.value().empty());
    }
}

// The wanted size is the height times the span times the footprint, and the result is a step that
// covers it, limited by max_res. The current resolution takes part in the choice so that small
// changes in size do not cause switching back and forth.
TEST(VolumetricShapesTest, ResolutionLadder)
{
    struct Row {
        std::uint32_t height, max_res, current;
        double span, scale, footprint;
        std::uint32_t result;
    };
    // Height 1000 with span 0.5 wants 500 and keeps the current 640, although 512 would cover it;
    // height 900 wants 450 and does drop to 512. Growing is immediate: 700 moves 640 up to 768. A
    // max_res of 300 is used as it is, even though it is no regular step. With a height of 0, a
    // scale of 0 or a NaN scale there is no usable size, and the maximum is taken.
    const Row rows[] = {
        {500, 1024, 1024, 0.5, 1, 1, 256},  {1000, 1024, 640, 0.5, 1, 1, 640}, {900, 1024, 640, 0.5, 1, 1, 512},
        {1400, 1024, 640, 0.5, 1, 1, 768},  {310, 300, 300, 1, 1, 1, 300},     {1600, 2048, 256, 1, 1, 1, 2048},
        {500, 1024, 256, 0.5, 0, 1, 1024},  {0, 1024, 256, 0.5, 1, 1, 1024},   {500, 1024, 256, 0.5, NAN, 1, 1024},
        {500, 1024, 256, 0.5, 1, 2, 512},
    };
    for (const Row& r : rows)
        EXPECT_EQ(library_shapes::select_active_resolution(r.height, r.max_res, r.current, r.span, r.scale, r.footprint),
                  r.result)
            << r.height << " " << r.max_res << " " << r.current;
}

// Follows one shape through three frames: the first writes everything and dispatches, the second
// is unchanged, and the third fails on a bad uniform value.
TEST(VolumetricShapesTest, UpdateWritesRecordFieldsAndDispatchesOnChange)
{
    auto fields = shape_fields();
    fields["defaults"] = R"({"rotX":90})";
    library_shapes::VolumetricShape shape = one_shape(fields);
    ByteImage uniform(96, 0);
    // The live scale lies in the uniform bytes at scaleOffset. If it stayed 0, the resolution
    // would go to the maximum of 1024 and the group count below would no longer be 16.
    put_f32(uniform, 88, 1.0f);
    auto buffers = march_buffers();
    auto first = shape.update({0.5, 0.5}, 500, uniform, buffers, 0);
    ASSERT_TRUE(first.ok()) << first.error();
    // spans 0.5 x 0.25 at height 500: footprint 250 gives 256, so 16 x 16 groups.
    EXPECT_EQ(first.value(), (library_shapes::DispatchDecision(std::array<std::uint32_t, 3>{16, 16, 1})));
    const ByteImage& march = buffers.at("march");
    // The cosine of 90 degrees in radians is not exactly zero in floating point, so this check
    // needs a tolerance, whereas the sine rounds to exactly 1.
    EXPECT_NEAR(f32_at(march, 0), 0.0f, 1e-7);
    EXPECT_EQ(f32_at(march, 4), 1.0f);
    EXPECT_EQ(f32_at(march, 8), 1.0f);
    EXPECT_EQ(f32_at(march, 24), 0.75f);
    EXPECT_EQ(f32_at(march, 36), -1.0f);
    EXPECT_EQ(u32_at(march, 44), 256u);
    EXPECT_EQ(f32_at(march, 48), 0.0f);
    EXPECT_EQ(f32_at(march, 52), 0.3f);
    EXPECT_EQ(f32_at(march, 56), 0.3f);
    EXPECT_EQ(f32_at(march, 60), 0.0f);
    // Reads the y part of each ball slot. A sphere leaves them at 0; the value 99 is used only to
    // park spare balls of the metaball shape.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f32_at(march, 64 + 16 * i + 4), 0.0f);
    // The order follows the offsets 64 to 84: origin, span, active resolution, bound. The
    // resolution appears here as the float 256, while the march record holds it as an integer.
    const float fragment[] = {-1, -1, 0.5, 0.25, 256, 0.75};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f32_at(uniform, 64 + 4 * i), fragment[i]) << i;

    auto second = shape.update({0.5, 0.5}, 500, uniform, buffers, 0);
    ASSERT_TRUE(second.ok());
    // Neither time nor pointer has changed, so the march record comes out the same and the
    // decision is empty: the volume from the previous dispatch can be used again.
    EXPECT_EQ(second.value(), library_shapes::DispatchDecision{});

    put_f32(uniform, 88, INFINITY);
    EXPECT_EQ(outcome(shape.update({0.5, 0.5}, 500, uniform, buffers, 0.05)), "uniform speed is not finite");
    // The clock has moved although the update failed. Time is advanced before the uniform value is
    // checked and is not rolled back.
    EXPECT_DOUBLE_EQ(shape.time, 0.05);
}

// The first part turns a resolution into dispatch groups; the second checks how many ball slots
// are in use.
TEST(VolumetricShapesTest, GroupCountsAndMetaballs)
{
    struct Row {
        std::uint32_t max_res;
        std::uint32_t groups;
    };
    // Each group covers 16 pixels a side and the count is rounded up: 1000 / 16 = 62.5 needs 63
    // groups. Rounding down would leave a strip of 8 pixels uncomputed.
    for (Row row : {Row{320, 20}, Row{1000, 63}, Row{256, 16}}) {
        auto fields = shape_fields();
        fields["maxRes"] = std::to_string(row.max_res);
        // The live scale in the zeroed uniform is 0 as well. Without a usable scale the shape runs
        // at maxRes, so each row's resolution reaches the dispatch unchanged.
        fields["scale"] = "0";
        auto shape = one_shape(fields);
        ByteImage uniform(96, 0);
        auto buffers = march_buffers();
        auto decision = shape.update({0.5, 0.5}, 500, uniform, buffers, 0);
        ASSERT_TRUE(decision.ok()) << decision.error();
        EXPECT_EQ(decision.value(), (library_shapes::DispatchDecision(std::array<std::uint32_t, 3>{row.groups, row.groups, 1})));
    }
    struct Balls {
        const char* balls;
        int used;
    };
    // The ball count becomes a whole number between 1 and 8: 2.5 gives 3, 0 still leaves one ball,
    // and 12 is cut to the eight slots in the record.
    for (Balls b : {Balls{"2.5", 3}, Balls{"0", 1}, Balls{"12", 8}}) {
        auto fields = shape_fields();
        fields["shapeType"] = R"("metaballs3D")";
        fields["defaults"] = std::string(R"({"spread":1,"balls":)") + b.balls + "}";
        auto shape = one_shape(fields);
        ByteImage uniform(96, 0);
        put_f32(uniform, 88, 1.0f);
        auto buffers = march_buffers();
        ASSERT_TRUE(shape.update({0.5, 0.5}, 500, uniform, buffers, 0).ok());
        const ByteImage& march = buffers.at("march");
        for (int i = 0; i < 8; ++i) {
            // Unused balls are placed at y = 99, far from the shape, instead of being left at 0,
            // where they would sit in the middle of the domain.
            bool parked = f32_at(march, 64 + 16 * i + 4) == 99.0f;
            EXPECT_EQ(parked, i >= b.used) << b.balls << " ball " << i;
        }
        // Ball 0 at time 0: theta 0, g = 0.75 + 0.25 sin(0) = 0.75.
        EXPECT_EQ(f32_at(march, 64), 0.75f);
    }
}

// Sets the state of the old shape by hand, then builds a replacement with a smaller maxRes to see
// what survives the change.
TEST(VolumetricShapesTest, ReplacementCarriesTimeSmoothingAndResolution)
{
    auto fields = shape_fields();
    library_shapes::VolumetricShape old = one_shape(fields);
    old.time = 3.5;
    old.active_resolution = 1024;
    old.smoothing["radius"] = {0.3, 0.1};
    old.last_march_bytes = ByteImage(192, 0);
    fields["maxRes"] = "512";
    library_shapes::VolumetricShape fresh = one_shape(fields);
    fresh.inherit_state({old});
    EXPECT_EQ(fresh.time, 3.5);
    // The old resolution of 1024 is above the new maximum, so it is cut to 512 on the way over.
    EXPECT_EQ(fresh.active_resolution, 512u);
    EXPECT_EQ(fresh.smoothing, old.smoothing);
    // The old record is left behind on purpose: if it came along, the first frame of the
    // replacement could match it and skip the dispatch it needs.
    EXPECT_FALSE(fresh.last_march_bytes.has_value());
    // State is matched by nodeId. With a different one the list offers nothing to take, so the
    // clock stays at 0.
    fields["nodeId"] = R"("other")";
    library_shapes::VolumetricShape stranger = one_shape(fields);
    stranger.inherit_state({old});
    EXPECT_EQ(stranger.time, 0);
}

namespace {

using library_host_frames::HostFrame;
using library_host_frames::KernelNames;

// Unit frequency and zero phase reduce the path to x = sin(t) and y = 2 cos(t). The unequal radii
// reveal a swap of the two axes.
const std::string kOrbit = R"({"radiusX":1,"radiusY":2,"freqX":1,"freqY":1,"phaseX":0,"phaseY":0})";

// The position offset and the speed are JSON text, and the count can be set to something other
// than the required four. The second position block always starts at byte 16.
std::string orbits_entry(std::string pos_a = "0", int count = 4, std::string speed = "2")
{
    std::string orbits;
    for (int i = 0; i < count; ++i) orbits += (i ? "," : "") + kOrbit;
    return R"({"kind":"studio-orbits","nodeId":"o","speed":)" + speed + R"(,"posA":)" + pos_a +
           R"(,"posB":16,"orbits":[)" + orbits + "]}";
}

// A parameter block of f32 members named after `names`, at 4-byte steps.
std::string parameter_layout(const std::vector<std::string>& names)
{
    std::string members;
    for (std::size_t i = 0; i < names.size(); ++i)
        members += (i ? ",\"" : "\"") + names[i] + "\":{\"type\":\"f32\",\"offset\":" + std::to_string(4 * i) +
                   ",\"size\":4}";
    return R"({"type":"struct","offset":0,"size":128,"members":{)" + members + "}}";
}

// The order fixes the offsets: a name at index i lives at byte 4 i of the block. The expected
// values in the tests are listed by the same index, so inserting a name shifts all that follow.
const std::vector<std::string> kSpringNames = {"cursorX", "cursorY", "dirX",     "dirY",       "clampedSpeed", "dt",
                                               "subDt",   "stiffness", "dampFactor", "radius", "aspect"};
// The parameter rows refer to these by index, for example 6 for angleRad, 13 for cursorX and 17
// for dragMul. The last name is also the one dropped to provoke a missing parameter, so the order
// matters at the end as well.
const std::vector<std::string> kParticleNames = {
    "count",    "dt",        "time",     "aspect", "domainX", "driftBase", "angleRad", "speedVar",    "angleVarRad",
    "randomness", "twinkle", "softness", "bodyR",  "cursorX", "cursorY",   "cursorRadSq", "cursorForce", "dragMul"};

std::string simulated_entry(const std::string& kind, const std::string& props, const std::vector<std::string>& names,
                            std::string kernels = R"(["a.wgsl","b.wgsl"])", std::string buffer = "params")
{
    return R"({"kind":")" + kind + R"(","nodeId":"s","props":)" + props + R"(,"bufferKey":")" + buffer +
           R"(","layout":)" + parameter_layout(names) + R"(,"kernels":)" + kernels + "}";
}

// The file and entry names differ, so a lookup by entry name cannot succeed by chance.
std::vector<ComputeSpec> host_kernels()
{
    ComputeSpec a;
    a.kind = "static";
    a.file = "a.wgsl";
    a.entry = "first";
    ComputeSpec b = a;
    b.file = "b.wgsl";
    b.entry = "second";
    return {a, b};
}

std::map<std::string, ByteImage> host_buffers() { return {{"params", ByteImage(128, 0)}}; }

// The uniform length is fixed at 48 bytes, which is the limit the orbit offsets are tested
// against.
ReadResult<std::vector<HostFrame>> build_frames(const std::string& entries,
                                               std::vector<ComputeSpec> kernels = host_kernels())
{
    return library_host_frames::build_host_frames(json("{\"hostFrames\":[" + entries + "]}"), kernels, 48,
                                                  host_buffers());
}

HostFrame one_frame(const std::string& entry)
{
    auto built = build_frames(entry);
    EXPECT_TRUE(built.ok()) << outcome(built);
    return built.ok() ? built.value().at(0) : HostFrame{};
}

}  // namespace

// Covers the three kinds of host frame. Orbits need exactly four paths and two position blocks in
// range; the simulated kinds need a parameter buffer and at least one kernel that can be found.
TEST(HostFramesTest, SetupChecksEveryEntry)
{
    struct Row {
        std::string entries;
        std::vector<ComputeSpec> kernels;
        std::string result;
    };
    const std::string props = "{}";
    // A position block takes 16 bytes, so 32 is the last offset that fits in 48 and 36 would end
    // at 52. Offset 2 is within range but not a multiple of 4, and is refused. Offset 16 makes
    // both blocks coincide and is accepted. The kernel name "first" is an entry name, not a file,
    // and is not found.
    const Row rows[] = {
        {orbits_entry(), host_kernels(), "ok"},
        {orbits_entry("0", 3), host_kernels(), "invalid studio orbit layout"},
        {orbits_entry("0", 5), host_kernels(), "invalid studio orbit layout"},
        {orbits_entry("2"), host_kernels(), "invalid studio orbit layout"},
        {orbits_entry("36"), host_kernels(), "invalid studio orbit layout"},
        {orbits_entry("32"), host_kernels(), "ok"},
        {orbits_entry("16"), host_kernels(), "ok"},
        {simulated_entry("spring-lattice", props, kSpringNames), host_kernels(), "ok"},
        {simulated_entry("floating-particles", props, kParticleNames), host_kernels(), "ok"},
        {simulated_entry("spring-lattice", props, kSpringNames, "[]"), host_kernels(), "missing host frame kernel"},
        {simulated_entry("spring-lattice", props, kSpringNames, R"(["first"])"), host_kernels(),
         "missing host frame kernel"},
        {simulated_entry("spring-lattice", props, kSpringNames), {}, "missing host frame kernel"},
        {simulated_entry("spring-lattice", props, kSpringNames, R"(["a.wgsl"])", "nowhere"), host_kernels(),
         "missing host frame buffer"},
        {R"({"kind":"spinning","nodeId":"x"})", host_kernels(),
         "unknown variant `spinning`, expected one of `studio-orbits`, `floating-particles`, `spring-lattice`"},
    };
    for (const Row& row : rows) EXPECT_EQ(outcome(build_frames(row.entries, row.kernels)), row.result) << row.entries;
    // The last runtime is not even an object; it too means no frames rather than an error.
    for (const char* runtime : {"{}", R"({"hostFrames":{}})", R"({"hostFrames":[]})", "[]"}) {
        auto built = library_host_frames::build_host_frames(json(runtime), host_kernels(), 48, host_buffers());
        ASSERT_TRUE(built.ok()) << runtime << built.error();
        EXPECT_TRUE(built.value().empty());
    }
}

// The update takes pointer, pointer activity, uniform bytes, buffers, elapsed seconds and aspect.
// It returns the kernels to hold back for this frame, so an empty set means that all of them run.
TEST(HostFramesTest, StudioOrbitsMoveWithScaledTime)
{
    HostFrame frame = one_frame(orbits_entry());
    ByteImage uniform(48, 0);
    auto buffers = host_buffers();
    auto held = frame.update({0.5, 0.5}, false, uniform, buffers, 0.5, 1.5);
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_TRUE(held.value().empty());
    // Elapsed time is multiplied by speed before it is added: 0.5 x 2 = 1.0.
    EXPECT_EQ(frame.time, 1.0);
    for (int k = 0; k < 4; ++k) {
        // Two points of 8 bytes fill each block, so orbits 0 to 3 land at bytes 0, 8, 16 and 24.
        std::size_t base = (k < 2 ? 0 : 16) + (k % 2) * 8;
        EXPECT_EQ(f32_at(uniform, base), static_cast<float>(std::sin(1.0))) << k;
        EXPECT_EQ(f32_at(uniform, base + 4), static_cast<float>(2 * std::cos(1.0))) << k;
    }
    // A zero step leaves the orbit clock alone. The particle frames differ here: they advance by
    // at least 0.001 s.
    ASSERT_TRUE(frame.update({0.5, 0.5}, false, uniform, buffers, 0, 1.5).ok());
    EXPECT_EQ(frame.time, 1.0);

    // The orbit 1e300 x sin(1.5) is finite as a double but far beyond f32. It must be reported
    // instead of being written as infinity.
    HostFrame huge = one_frame(
        R"({"kind":"studio-orbits","nodeId":"o","speed":1,"posA":0,"posB":16,"orbits":[)"
        R"({"radiusX":1e300,"radiusY":1,"freqX":1,"freqY":1,"phaseX":1,"phaseY":0},)" +
        kOrbit + "," + kOrbit + "," + kOrbit + "]}");
    EXPECT_EQ(outcome(huge.update({0.5, 0.5}, false, uniform, buffers, 0.5, 1)), "uniform value must fit finite f32");
}

// The lattice saves GPU work by holding back its kernels while nothing moves. The test runs it
// through untouched, moving, settled and woken states.
TEST(HostFramesTest, SpringLatticeSettlesAndWakes)
{
    HostFrame frame = one_frame(simulated_entry("spring-lattice", R"({"radius":1.5})", kSpringNames));
    ByteImage uniform(48, 0);
    auto buffers = host_buffers();
    const KernelNames all{"a.wgsl", "b.wgsl"};
    auto first = frame.update({0.5, 0.5}, false, uniform, buffers, 0, 2);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), all);
    // An inactive first frame writes nothing at all; the parameter block stays zero until the
    // pointer takes part.
    EXPECT_EQ(buffers.at("params"), ByteImage(128, 0));

    auto moving = frame.update({0.6, 0.5}, true, uniform, buffers, 0.02, 2);
    ASSERT_TRUE(moving.ok()) << moving.error();
    EXPECT_TRUE(moving.value().empty());
    const ByteImage& p = buffers.at("params");
    // The step of 0.02 s is capped at 0.016 and split into two halves of 0.008. Moving 0.1 in that
    // time is faster than the limit, so the speed is 3. The damping factor is 1 - 0.008 x 3 =
    // 0.976, the radius is 1.5 x 0.08 = 0.12, and the direction points along x only.
    const float expected[] = {0.6f, 0.5f, 1.0f, 0.0f, 3.0f, 0.016f, 0.008f, 3.0f,
                              static_cast<float>(1 - 0.008 * 3), static_cast<float>(1.5 * 0.08), 2.0f};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(f32_at(p, 4 * i), expected[i]) << kSpringNames[i];
    // The moving frame already counts its own step towards idle time, which is why the count below
    // begins at 0.016 rather than 0.
    EXPECT_DOUBLE_EQ(frame.idle_time, 0.016);

    // Still pointer: runs until idle time passes 5/3 s, then holds its kernels back.
    int running = 0;
    for (int i = 0; i < 200; ++i) {
        auto held = frame.update({0.6, 0.5}, true, uniform, buffers, 1.0 / 60, 2);
        ASSERT_TRUE(held.ok());
        if (held.value().empty()) ++running;
    }
    // After 103 still frames the idle time is 1.664, not yet past 1.667, so one more runs and
    // takes it to 1.68. The check therefore looks at the time gathered before the current step.
    EXPECT_EQ(running, 104);  // idle time 0.016 + 104 x 0.016 = 1.68 > 5/3
    double settled_idle = frame.idle_time;
    auto still = frame.update({0.6, 0.5}, false, uniform, buffers, 1.0 / 60, 2);
    EXPECT_EQ(still.value(), all);
    // A frame with an inactive pointer adds nothing to the idle time, so leaving does not change
    // how settled the lattice counts as.
    EXPECT_EQ(frame.idle_time, settled_idle);
    auto woken = frame.update({0.7, 0.5}, true, uniform, buffers, 1.0 / 60, 2);
    EXPECT_TRUE(woken.value().empty());

    HostFrame replaced = one_frame(simulated_entry("spring-lattice", "{}", kSpringNames));
    frame.idle_time = 9;
    // The list holds a frame of another kind and node first, which must be skipped. The match also
    // brings the previous pointer; without it the replacement could not tell a still pointer from
    // a moved one.
    replaced.inherit_state({one_frame(orbits_entry()), frame});
    EXPECT_EQ(replaced.idle_time, 9);
    EXPECT_EQ(replaced.previous_pointer, frame.previous_pointer);
}

// Each row sets at most one property and checks one derived parameter after a single frame with no
// elapsed time and an inactive pointer.
TEST(HostFramesTest, FloatingParticlesParameters)
{
    struct Row {
        std::string props;
        std::size_t index;
        double value;
    };
    // The count is rounded and kept between 16 and 8192, and a text or a non-object props value
    // gives the default of 1200. The angle is turned by pi, so 0 becomes 3.14159. A size of 1.2
    // gives 1.2 / 512 = 0.00234375. A zero step counts as 0.001 s, hence the drag exp(-1.1 x
    // 0.001). The inactive pointer at 0.25 is replaced by the centre, 0.5 x 1.5 = 0.75, and its
    // force is 0. Speed 9 counts as 4.
    const Row rows[] = {
        {R"({"count":2})", 0, 16},          {R"({"count":10000})", 0, 8192},     {R"({"count":20.5})", 0, 21},
        {R"({"count":"9"})", 0, 1200},      {R"({"angle":0})", 6, 3.141592653589793}, {"{}", 6, 4.71238898038469},
        {R"({"particleSize":1.2})", 12, 0.00234375}, {"{}", 1, 0.001},       {"{}", 2, 0.001},
        {R"({"cursorStrength":1})", 16, 0}, {"{}", 13, 0.75},                {"{}", 17, std::exp(-0.0011)},
        {R"({"speed":9})", 5, 1.5 * 0.12 * 4}, {"7", 0, 1200},
    };
    for (const Row& row : rows) {
        HostFrame frame = one_frame(simulated_entry("floating-particles", row.props, kParticleNames));
        ByteImage uniform(48, 0);
        auto buffers = host_buffers();
        auto held = frame.update({0.25, 0.5}, false, uniform, buffers, 0, 1.5);
        ASSERT_TRUE(held.ok()) << held.error();
        EXPECT_TRUE(held.value().empty());
        EXPECT_EQ(f32_at(buffers.at("params"), 4 * row.index), static_cast<float>(row.value))
            << row.props << " " << kParticleNames[row.index];
    }

    HostFrame frame = one_frame(simulated_entry("floating-particles", R"({"cursorStrength":0.5})", kParticleNames));
    ByteImage uniform(48, 0);
    auto buffers = host_buffers();
    ASSERT_TRUE(frame.update({0.25, 0.5}, true, uniform, buffers, 0, 2).ok());
    // An active pointer brings the force to life, 0.5 x 3.5 = 1.75, and its own position is used:
    // 0.25 x 2 = 0.5.
    EXPECT_EQ(f32_at(buffers.at("params"), 4 * 16), 1.75f);
    EXPECT_EQ(f32_at(buffers.at("params"), 4 * 13), 0.5f);
    auto second = frame.update({0.25, 0.5}, true, uniform, buffers, 0, 2);
    // The first listed kernel runs only on the first frame and is held back afterwards, while the
    // second keeps running. The order of the kernel list therefore carries meaning.
    EXPECT_EQ(second.value(), (KernelNames{"a.wgsl"}));
    EXPECT_DOUBLE_EQ(frame.time, 0.002);

    HostFrame next = one_frame(simulated_entry("floating-particles", "{}", kParticleNames));
    next.inherit_state({frame});
    EXPECT_EQ(next.time, frame.time);
    // Time carries over so that the motion goes on, but the replacement still has to run its first
    // kernel once, so this flag must not be inherited.
    EXPECT_FALSE(next.initialized);

    // Drops dragMul, the last name. The update must then fail by name instead of skipping the
    // value it cannot place.
    std::vector<std::string> without_drag(kParticleNames.begin(), kParticleNames.end() - 1);
    HostFrame missing = one_frame(simulated_entry("floating-particles", "{}", without_drag));
    auto failed_update = missing.update({0.5, 0.5}, false, uniform, buffers, 0, 1);
    EXPECT_EQ(outcome(failed_update), "missing host parameter");
    EXPECT_EQ(f32_at(buffers.at("params"), 0), 1200.0f);
}

namespace {

// A kernel of another kind comes first. Its file is neither in the bundle nor in any schedule, so
// the check passes only if it skips kernels that are not static.
Manifest kernel_manifest(const std::string& runtime, std::vector<Binding> bindings = {},
                         std::array<std::uint32_t, 3> workgroups = {4, 4, 1})
{
    Manifest m;
    m.runtime = json(runtime);
    ComputeSpec wave;
    wave.kind = "propagate";
    wave.file = "wave.wgsl";
    ComputeSpec kernel;
    kernel.kind = "static";
    kernel.file = "sim.wgsl";
    kernel.entry = "main";
    kernel.bindings = std::move(bindings);
    kernel.workgroups = workgroups;
    m.computeKernels = {wave, kernel};
    return m;
}

// The resource is optional in the type but required by the check, so one row leaves it out.
Binding binding(std::uint32_t group, std::uint32_t number, bool with_resource = true)
{
    Binding b;
    b.group = group;
    b.binding = number;
    if (with_resource) b.resource = Resource{"storage", "state"};
    return b;
}

}  // namespace

// A static kernel must be listed by some program in the before-rtt phase, and its bindings,
// dispatch size and source text must all be usable.
TEST(ComputeProgramsTest, StaticKernelsNeedTheirSchedule)
{
    BundleFiles files;
    files["sim.wgsl"] = "@compute @workgroup_size(1) fn main() {}";
    // The first program gives its kernels as plain text, not an array, and is ignored; otherwise
    // its "after" phase would raise the phase error. In the second, the stray number 3 is skipped
    // and the file name after it still counts.
    const std::string scheduled = R"({"computePrograms":[{"kernels":"sim.wgsl","phase":"after"},
                                      {"kernels":[3,"sim.wgsl"],"phase":"before-rtt"}]})";
    struct Row {
        Manifest manifest;
        std::string result;
    };
    // Groups run from 0 to 3 and binding numbers from 0 to 31. Each dispatch dimension must be 1
    // to 65535 on its own; the product is not limited. The phase is compared exactly, so a
    // trailing space fails, and a missing phase gives the same error.
    const Row rows[] = {
        {kernel_manifest(scheduled), "ok"},
        {kernel_manifest("{}"), "compute kernel has no schedule"},
        {kernel_manifest(R"({"computePrograms":[]})"), "compute kernel has no schedule"},
        {kernel_manifest(R"({"computePrograms":{}})"), "compute kernel has no schedule"},
        {kernel_manifest(R"({"computePrograms":[{"kernels":["other.wgsl"],"phase":"before-rtt"}]})"),
         "compute kernel has no schedule"},
        {kernel_manifest(R"({"computePrograms":[{"kernels":["sim.wgsl"]}]})"),
         "static compute schedule must preserve vendor before-rtt phase"},
        {kernel_manifest(R"({"computePrograms":[{"kernels":["sim.wgsl"],"phase":"before-rtt "}]})"),
         "static compute schedule must preserve vendor before-rtt phase"},
        {kernel_manifest(scheduled, {binding(3, 31)}), "ok"},
        {kernel_manifest(scheduled, {binding(4, 0)}), "invalid generic compute bindings or dispatch"},
        {kernel_manifest(scheduled, {binding(0, 32)}), "invalid generic compute bindings or dispatch"},
        {kernel_manifest(scheduled, {binding(0, 0, false)}), "invalid generic compute bindings or dispatch"},
        {kernel_manifest(scheduled, {}, {0, 1, 1}), "invalid generic compute bindings or dispatch"},
        {kernel_manifest(scheduled, {}, {1, 65536, 1}), "invalid generic compute bindings or dispatch"},
        {kernel_manifest(scheduled, {}, {65535, 65535, 65535}), "ok"},
    };
    for (const Row& row : rows) EXPECT_EQ(outcome(check_static_kernels(row.manifest, files)), row.result);

    BundleFiles broken;
    // The byte C3 opens a two-byte UTF-8 sequence that never continues. It stands at index 3,
    // after "fn" and the space, and the error has to report that position.
    broken["sim.wgsl"] = "fn \xC3";
    EXPECT_EQ(outcome(check_static_kernels(kernel_manifest(scheduled), broken)),
              "incomplete utf-8 byte sequence from index 3");
    EXPECT_EQ(outcome(check_static_kernels(kernel_manifest(scheduled), BundleFiles{})),
              "missing bundle resource sim.wgsl");
}

// A buffer file must have exactly the declared length, must not be empty, must be a multiple of 4
// bytes and must stay within the size limit.
TEST(ComputeProgramsTest, BufferBytesAreChecked)
{
    BundleFiles files;
    files["b.bin"] = std::string(16, '\1');
    files["odd.bin"] = std::string(6, '\1');
    files["empty.bin"] = "";
    // This is 4 MiB plus 4 bytes: a multiple of 4 that also matches its declared length, so only
    // the size limit can refuse it.
    files["big.bin"] = std::string(4194308, '\0');
    struct Row {
        std::string file;
        std::uint64_t length;
        std::string result;
    };
    const Row rows[] = {
        {"b.bin", 16, "ok"},
        {"b.bin", 20, "invalid compute buffer length"},
        {"odd.bin", 6, "invalid compute buffer length"},
        {"empty.bin", 0, "invalid compute buffer length"},
        {"big.bin", 4194308, "invalid compute buffer length"},
        {"none.bin", 16, "missing bundle resource none.bin"},
    };
    for (const Row& row : rows) {
        BufferSpec spec{"key", row.file, "storage", row.length};
        EXPECT_EQ(outcome(compute_buffer_bytes(spec, files)), row.result) << row.file;
    }
    EXPECT_EQ(outcome(compute_buffer_usage("uniform")), "ok");
    EXPECT_EQ(outcome(compute_buffer_usage("storage")), "ok");
    EXPECT_EQ(outcome(compute_buffer_usage("vertex")), "unsupported compute buffer kind");
}

// Each rule writes one float derived from a 640 x 480 size into a buffer and then uploads that
// buffer. Rules take effect one by one, with no rollback.
TEST(ComputeProgramsTest, ResizeRulesWriteAndUpload)
{
    struct Row {
        std::string rule;
        std::string result;
        float value;
    };
    // A divisor given as text is ignored, so the third row yields 480, not 240. Divisor 0 makes
    // the value infinite, which the f32 check refuses. In a 16-byte buffer offset 13 would end at
    // 17. The last offset is 2^64 - 2, where adding 4 overflows, and this has its own error. An
    // offset of 1.0 is not an integer and counts as missing.
    const Row rows[] = {
        {R"({"bufferKey":"sim","offset":0,"semantic":"width"})", "ok", 640},
        {R"({"bufferKey":"sim","offset":4,"semantic":"inputHeight","divisor":2})", "ok", 240},
        {R"({"bufferKey":"sim","offset":4,"semantic":"height-ratio","divisor":"2"})", "ok", 480},
        {R"({"bufferKey":"sim","offset":8,"semantic":"aspect"})", "ok", static_cast<float>(640.0 / 480.0)},
        {R"({"bufferKey":"sim","offset":12,"semantic":"scaleY","divisor":4})", "ok", 120},
        {R"({"bufferKey":5,"offset":0,"semantic":"width"})", "resize buffer key missing", 0},
        {R"({"bufferKey":"sim","offset":1.0,"semantic":"width"})", "resize offset missing", 0},
        {R"({"bufferKey":"sim","offset":0})", "resize semantic missing", 0},
        {R"({"bufferKey":"sim","offset":0,"semantic":"depth"})", "unsupported compute resize semantic", 0},
        {R"({"bufferKey":"none","offset":0,"semantic":"width"})", "resize buffer not loaded", 0},
        {R"({"bufferKey":"sim","offset":0,"semantic":"width","divisor":0})", "uniform value must fit finite f32", 0},
        {R"({"bufferKey":"sim","offset":13,"semantic":"width"})", "uniform offset out of bounds", 0},
        {R"({"bufferKey":"sim","offset":18446744073709551614,"semantic":"width"})", "uniform offset overflow", 0},
    };
    for (const Row& row : rows) {
        std::map<std::string, ByteImage> buffers{{"sim", ByteImage(16, 0)}};
        std::vector<std::string> uploaded;
        auto upload = [&](const std::string& key) {
            uploaded.push_back(key);
            return succeeded();
        };
        // A valid height rule always goes first, so that a failing second rule shows what was
        // already done. When the second rule also writes to offset 0, its value replaces the 480.
        std::string runtime = R"({"resize":[{"bufferKey":"sim","offset":0,"semantic":"height"},)" + row.rule + "]}";
        EXPECT_EQ(outcome(apply_resize_rules(json(runtime), 640, 480, buffers, upload)), row.result) << row.rule;
        if (row.result == "ok") {
            std::size_t offset = std::get<std::uint64_t>(json(row.rule).object()->at("offset").data);
            EXPECT_EQ(f32_at(buffers.at("sim"), offset), row.value) << row.rule;
            // The key appears twice because each rule uploads for itself, even when both touch the
            // same buffer.
            EXPECT_EQ(uploaded, (std::vector<std::string>{"sim", "sim"}));
        } else {
            // The rule before the failing one stays written and uploaded.
            EXPECT_EQ(f32_at(buffers.at("sim"), 0), 480.0f) << row.rule;
            EXPECT_EQ(uploaded, (std::vector<std::string>{"sim"}));
        }
    }
    std::map<std::string, ByteImage> none;
    // A "resize" value that is not an array means no rules. The callback fails if called, so
    // success also proves that nothing was uploaded.
    EXPECT_EQ(outcome(apply_resize_rules(json(R"({"resize":{}})"), 1, 1, none, [](const std::string&) {
                  return failed("no upload expected");
              })),
              "ok");
}

#include "velmora_shader_library/library_renderer/wave_simulation.h"

namespace {

// An empty text leaves out the "simulations" key altogether, which is a different case from
// passing an empty array or object.
Manifest wave_manifest(const std::string& simulations, std::vector<ComputeSpec> kernels)
{
    Manifest m;
    m.runtime = json(simulations.empty() ? "{}" : R"({"simulations":)" + simulations + "}");
    m.computeKernels = std::move(kernels);
    return m;
}

ComputeSpec wave_kernel(const std::string& kind, std::array<std::uint32_t, 3> workgroups = {8, 8, 1},
                        std::uint32_t group = 0)
{
    ComputeSpec k;
    k.kind = kind;
    k.file = kind + ".wgsl";
    k.entry = "main";
    k.workgroups = workgroups;
    Binding b;
    b.group = group;
    k.bindings = {b};
    return k;
}

// The edit has the form key=value with raw JSON on the right, and an empty edit keeps the valid
// defaults. The state length belongs to the resolution: 128 x 128 x 4 = 65536.
std::string wave_entry(const std::string& edit = "")
{
    std::map<std::string, std::string> fields = {
        {"kind", R"("cursor-ripples")"}, {"textureKey", R"("ripples")"}, {"resolution", "128"},
        {"damping", "10"},               {"radius", "0.05"},             {"radiusScale", "1"},
        {"speedMax", "2"},               {"teleportGuard", "0.25"},      {"stateBufferByteLength", "65536"},
    };
    if (!edit.empty()) {
        // The text is split at the first equals sign only, so a value may contain further ones.
        auto colon = edit.find('=');
        fields[edit.substr(0, colon)] = edit.substr(colon + 1);
    }
    return "[" + object_text(fields) + "]";
}

}  // namespace

TEST(WaveSimulationTest, SpecsAndKernelsAreChecked)
{
    const std::vector<ComputeSpec> both = {wave_kernel("propagate"), wave_kernel("gradient")};
    struct Row {
        Manifest manifest;
        std::string result;
    };
    // Changing the resolution or the state length alone breaks their relation and is refused.
    // Radius 1e40 is a finite double but does not fit an f32. Wave kernels without a simulation to
    // use them are an error, whereas a static kernel is of no concern here.
    const Row rows[] = {
        {wave_manifest(wave_entry(), both), "ok"},
        {wave_manifest("", {}), "ok"},
        {wave_manifest("{}", {wave_kernel("static")}), "ok"},
        {wave_manifest("[]", {wave_kernel("propagate")}), "unclaimed compute kernels"},
        {wave_manifest("", {wave_kernel("static"), wave_kernel("gradient")}), "unclaimed compute kernels"},
        {wave_manifest(wave_entry("resolution=64"), both), "unsupported wave simulation contract"},
        {wave_manifest(wave_entry("stateBufferByteLength=32768"), both), "unsupported wave simulation contract"},
        {wave_manifest(wave_entry("radius=0"), both), "unsupported wave simulation contract"},
        {wave_manifest(wave_entry("speedMax=-1"), both), "unsupported wave simulation contract"},
        {wave_manifest(wave_entry(R"(kind="ripples")"), both), "unsupported wave simulation contract"},
        {wave_manifest(wave_entry("radius=1e40"), both), "unsupported wave simulation contract"},
    };
    for (const Row& row : rows) EXPECT_EQ(outcome(wave_specs(row.manifest)), row.result);

    struct KernelRow {
        std::vector<ComputeSpec> kernels;
        std::string kind;
        std::string result;
    };
    // A wave kernel must dispatch 8 x 8 x 1 groups and bind in group 0; the last two rows change
    // one of these each.
    const KernelRow kernel_rows[] = {
        {both, "propagate", "ok"},
        {{wave_kernel("propagate")}, "gradient", "missing wave gradient kernel"},
        {{wave_kernel("propagate", {16, 16, 1})}, "propagate", "unsupported wave kernel dispatch/bindings"},
        {{wave_kernel("propagate", {8, 8, 1}, 1)}, "propagate", "unsupported wave kernel dispatch/bindings"},
    };
    for (const KernelRow& row : kernel_rows)
        EXPECT_EQ(outcome(find_wave_kernel(wave_manifest("", row.kernels), row.kind)), row.result) << row.kind;
}

TEST(WaveSimulationTest, StepSettleAndPointerSpeed)
{
    EXPECT_EQ(wave_step_seconds(1.0, std::nullopt), 0.0f);
    EXPECT_EQ(wave_step_seconds(2.0, 1.0), 0.016f);
    EXPECT_EQ(wave_step_seconds(1.0, 2.0), 0.0f);
    EXPECT_EQ(wave_step_seconds(1.01, 1.0), static_cast<float>(1.01 - 1.0));

    EXPECT_NEAR(wave_settle_ms(10), 5641.7f, 0.5f);
    // Without positive damping the waves never die down, so the settling time is infinite instead
    // of a division by zero or a negative time.
    EXPECT_TRUE(std::isinf(wave_settle_ms(0)));
    EXPECT_TRUE(std::isinf(wave_settle_ms(-3)));
    EXPECT_NEAR(wave_settle_ms(250), 33.34f, 0.01f);
    // Damping 250 and 1000 give the same time: from some point on, stronger damping no longer
    // shortens the wait.
    EXPECT_NEAR(wave_settle_ms(1000), 33.34f, 0.01f);

    auto specs = wave_specs(wave_manifest(wave_entry(), {wave_kernel("propagate"), wave_kernel("gradient")}));
    ASSERT_TRUE(specs.ok());
    const WaveSpec& spec = specs.value().at(0);
    WavePointer p;
    // Starts out true so that the first call has to clear it, rather than merely leave it alone.
    bool stirred = true;
    EXPECT_EQ(p.advance({0.5f, 0.5f}, false, 0, spec, stirred), 0.0f);
    EXPECT_FALSE(stirred);
    EXPECT_FALSE(p.has_previous);
    // The first active frame has nothing to measure against. It only records the position;
    // otherwise the pointer's entry would count as a fast stroke.
    EXPECT_EQ(p.advance({0.5f, 0.5f}, true, 0, spec, stirred), 0.0f);
    EXPECT_FALSE(stirred);
    EXPECT_TRUE(p.has_previous);
    // dt 0 counts as 1 ms: a step of 0.0001 is a speed of 0.1.
    float speed = p.advance({0.5001f, 0.5f}, true, 0, spec, stirred);
    // The tolerance is needed because 0.5001f - 0.5f has few exact digits left, and dividing by
    // 0.001 magnifies that error.
    EXPECT_NEAR(speed, 0.1f, 1e-3f);
    EXPECT_TRUE(stirred);
    EXPECT_EQ(p.advance({0.5001f, 0.9f}, true, 0.016f, spec, stirred), 0.0f);  // a jump
    EXPECT_FALSE(stirred);
    // The jump of 0.4 is beyond the guard of 0.25 and stirs nothing, but its end point is still
    // stored. If the old point were kept, the next move would measure about 0.41 and be thrown
    // away as well.
    EXPECT_EQ(p.previous, (std::array<float, 2>{0.5001f, 0.9f}));
    // The move of 0.1 in 0.016 s is a speed of 6.25, which is cut to the configured 2.
    EXPECT_EQ(p.advance({0.6001f, 0.9f}, true, 0.016f, spec, stirred), 2.0f);  // capped at speedMax
    EXPECT_TRUE(stirred);
}
