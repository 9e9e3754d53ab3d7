// The particle parameters the host writes every frame, and the particle store: one vec4f per
// particle (position xy, phase z, speed factor w). The last slot holds the storm's flash state.
struct ParticleParams {
    count: f32, dt: f32, time: f32, aspect: f32,
    domainX: f32, driftBase: f32, angleRad: f32, speedVar: f32,
    angleVarRad: f32, randomness: f32, twinkle: f32, softness: f32,
    bodyR: f32, cursorX: f32, cursorY: f32, cursorRadSq: f32,
    cursorForce: f32, dragMul: f32, seed: f32,
};
@group(0) @binding(0) var<uniform> params: ParticleParams;
@group(0) @binding(1) var<storage, read_write> particles: array<vec4f>;
const FLASH_SLOT: u32 = 8191u;
