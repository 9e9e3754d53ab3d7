#!/usr/bin/env python3
"""Generates the shader library's thirty built-in effects.

Every effect is described here as data: its uniform fields (WGSL name, node, property, type, byte
offset, initial value), its passes (a WGSL template and the targets it reads), clocks, textures,
data buffers, compute kernels and runtime features. Sibling effects share templates and differ in
their initial values and in the style constant a template is specialised with; identical texts
come out identical, so the catalog stores them once.

Output: a blob of every distinct stored content, and a C++ file holding the index of the thirty
entries and embedding the blob.

    generate_catalog.py <wgsl dir> <app icon svg> <out blob> <out cpp>
"""

import hashlib
import json
import math
import re
import struct
import sys

SIZE = {"f32": 4, "u32": 4, "i32": 4, "vec2f": 8, "vec3f": 12, "vec4f": 16}
ALIGN = {"f32": 4, "u32": 4, "i32": 4, "vec2f": 8, "vec3f": 16, "vec4f": 16}
SYSTEM = [("time", "f32", 0), ("viewportSize", "vec2f", 8), ("logicalViewportSize", "vec2f", 16),
          ("aspect", "f32", 24), ("pointer", "vec2f", 32), ("pointerActive", "f32", 40)]
SYSTEM_WGSL = """struct VmSystem {
    time: f32,
    _pad_t: f32,
    viewportSize: vec2f,
    logicalViewportSize: vec2f,
    aspect: f32,
    _pad_a: f32,
    pointer: vec2f,
    pointerActive: f32,
    _pad_p: f32,
};
"""
MASK_SIZE = 512


class Field:
    def __init__(self, wgsl, node, prop, kind, offset, value):
        self.wgsl, self.node, self.prop, self.kind, self.offset = wgsl, node, prop, kind, offset
        self.value = value if isinstance(value, list) else [value]
        assert len(self.value) == SIZE[kind] // 4, (wgsl, value)
        assert offset % ALIGN[kind] == 0, (wgsl, offset)


def f(wgsl, node, prop, kind, offset, value):
    return Field(wgsl, node, prop, kind, offset, value)


class UniformBlock:
    """One uniform block: its fields, the system block in its last 48 bytes."""

    def __init__(self, length, fields):
        assert length % 16 == 0
        self.length = length
        self.fields = sorted(fields, key=lambda x: x.offset)
        end = 0
        for field in self.fields:
            assert field.offset >= end, ("overlap", field.wgsl)
            end = field.offset + SIZE[field.kind]
        assert end <= length - 48, "fields run into the system block"

    def wgsl(self):
        lines, cursor, pad = [], 0, 0
        for field in self.fields:
            while cursor < field.offset:
                lines.append(f"    _pad{pad}: f32,")
                pad += 1
                cursor += 4
            lines.append(f"    {field.wgsl}: {field.kind},")
            cursor += SIZE[field.kind]
        while cursor < self.length - 48:
            lines.append(f"    _pad{pad}: f32,")
            pad += 1
            cursor += 4
        lines.append("    sys: VmSystem,")
        return (SYSTEM_WGSL + "struct VmUniforms {\n" + "\n".join(lines) + "\n};\n"
                "@group(0) @binding(0) var<uniform> u: VmUniforms;\n")

    def layout(self):
        nodes = {}
        for field in self.fields:
            nodes.setdefault(field.node, {})[field.prop] = {
                "type": field.kind, "offset": field.offset, "size": SIZE[field.kind]}
        members = {}
        for node, props in nodes.items():
            start = min(p["offset"] for p in props.values())
            end = max(p["offset"] + p["size"] for p in props.values())
            members[node] = {"type": "struct", "offset": start, "size": end - start, "members": props}
        base = self.length - 48
        members["_sys"] = {"type": "struct", "offset": base, "size": 48, "members": {
            name: {"type": kind, "offset": base + off, "size": SIZE[kind]} for name, kind, off in SYSTEM}}
        return {"type": "struct", "offset": 0, "size": self.length, "alignment": 16, "members": members}

    def initial_values(self):
        return {f"{x.node}.{x.prop}": (x.value if len(x.value) > 1 else x.value[0]) for x in self.fields}

    def bytes(self):
        image = bytearray(self.length)
        for field in self.fields:
            struct.pack_into(f"<{len(field.value)}f", image, field.offset, *field.value)
        return bytes(image)

    def system(self):
        base = self.length - 48
        return {name: base + off for name, _, off in SYSTEM}


def clock(node, field, speed, offset, speed_offset=None, enabled_offset=None, prop=None):
    c = {"nodeId": node, "field": field, "speed": speed, "offset": offset, "type": "f32"}
    if speed_offset is not None:
        c["speedOffset"] = speed_offset
        c["speedProp"] = prop or "speed"
    if enabled_offset is not None:
        c["enabledOffset"] = enabled_offset
        c["speedProp"] = prop or "enabled"
    return c


def grain_fields(node, enabled, strength, time):
    return [f("grain_enabled", node, "enabled", "f32", enabled, 1.0),
            f("grain_strength", node, "strength", "f32", strength, 0.035),
            f("grain_time", node, "animTime", "f32", time, 0.0)]


def rgb(hex_text):
    value = int(hex_text.lstrip("#"), 16)
    return [round(((value >> s) & 255) / 255.0, 4) for s in (16, 8, 0)]


# ---------------------------------------------------------------------------------------------
# The effects.

def gradient_grid(member):
    palettes = {
        1: ("#ff8a5c", "#ffd36e", "#6a5cff", "#2bd2ff"), 2: ("#0f2027", "#2c5364", "#a8ff78", "#78ffd6"),
        3: ("#f857a6", "#ff5858", "#5b247a", "#1bcedf"), 4: ("#e0c3fc", "#8ec5fc", "#f5576c", "#f093fb"),
        5: ("#134e5e", "#71b280", "#f9d423", "#ff4e50"), 6: ("#1a2a6c", "#b21f1f", "#fdbb2d", "#22c1c3"),
        7: ("#3a1c71", "#d76d77", "#ffaf7b", "#4ca1af"), 8: ("#00c6ff", "#0072ff", "#f7797d", "#fbd786"),
        9: ("#283c86", "#45a247", "#ee9ca7", "#ffdde1"),
    }
    style = {1: 0, 6: 0, 8: 0, 9: 0, 3: 1, 4: 1, 7: 1, 2: 2, 5: 2}[member]
    a, b, c, d = (rgb(x) for x in palettes[member])
    g, grid = "node_FlowingGradient_0", "node_Grid_1"
    block = UniformBlock(320, [
        f("grad_colorA", g, "colorA", "vec3f", 16, a), f("grad_colorB", g, "colorB", "vec3f", 32, b),
        f("grad_colorC", g, "colorC", "vec3f", 48, c), f("grad_colorD", g, "colorD", "vec3f", 64, d),
        f("grad_speed", g, "speed", "f32", 84, 1.0), f("grad_scale", g, "scale", "f32", 88, 1.2 + 0.1 * member),
        f("grad_warp", g, "warp", "f32", 92, 0.35), f("grad_time", g, "_animTime", "f32", 100, 0.0),
        f("grid_cells", grid, "cells", "f32", 112, 6.0 + member), f("grid_lineWidth", grid, "lineWidth", "f32", 116, 0.04),
        f("grid_lineColor", grid, "lineColor", "vec3f", 128, [1.0, 1.0, 1.0]),
        f("grid_lineOpacity", grid, "lineOpacity", "f32", 140, 0.22),
        f("grid_vignette", grid, "vignette", "f32", 144, 0.6),
    ] + grain_fields("node_FilmGrain_2", 248, 252, 256))
    return {
        "family": "gradient grid", "block": block,
        "passes": [("gradient_grid", "final", [], style)],
        "clocks": [clock(g, "_animTime", 1, 100, speed_offset=84), clock("node_FilmGrain_2", "animTime", 10, 256, enabled_offset=248)],
    }


SPRING_PARAMS = [("cursorX", 0.5), ("cursorY", 0.5), ("dirX", 0.0), ("dirY", 0.0), ("clampedSpeed", 0.0),
                 ("dt", 0.016), ("subDt", 0.008), ("stiffness", 15.0), ("dampFactor", 0.9944),
                 ("radius", 0.12), ("aspect", 4.0 / 3.0)]


def flat_layout(members, kinds=None):
    kinds = kinds or {}
    return {"type": "struct", "offset": 0, "size": 4 * len(members), "members": {
        name: {"type": kinds.get(name, "f32"), "offset": 4 * i, "size": 4} for i, name in enumerate(members)}}


def watercolor(member):
    papers = {1: "#f7f1e3", 2: "#f4efe6", 3: "#fbf6ec", 4: "#f1ece0", 5: "#f8f4ea", 6: "#efe9dd", 7: "#faf3e6", 8: "#f3eee4", 9: "#f6f0e8"}
    pigments = {
        1: ("#2f6fb0", "#c84b6a", "#e3b23c"), 2: ("#1d7874", "#f4a259", "#5b8e7d"), 3: ("#6b4c9a", "#d1495b", "#edae49"),
        4: ("#00798c", "#30638e", "#edae49"), 5: ("#8d5a97", "#907f9f", "#a4a5ae"), 6: ("#bc4b51", "#5b8e7d", "#f4e285"),
        7: ("#335c67", "#e09f3e", "#9e2a2b"), 8: ("#3d5a80", "#98c1d9", "#ee6c4d"), 9: ("#264653", "#2a9d8f", "#e76f51"),
    }
    style = 0 if member <= 2 else 1
    pa, pb, pc = (rgb(x) for x in pigments[member])
    paper, wave, pig, rip = "node_Paper_0", "node_WaveDistortion_1", "node_Pigment_2", "node_Ripple_3"
    block = UniformBlock(368, [
        f("paper_color", paper, "color", "vec3f", 16, rgb(papers[member])), f("paper_grain", paper, "grain", "f32", 28, 0.8),
        f("paper_fiber", paper, "fiber", "f32", 32, 0.6),
        f("pigment_a", pig, "pigmentA", "vec3f", 48, pa), f("pigment_b", pig, "pigmentB", "vec3f", 64, pb),
        f("pigment_c", pig, "pigmentC", "vec3f", 80, pc), f("pigment_bleed", pig, "bleed", "f32", 96, 0.8),
        f("pigment_density", pig, "density", "f32", 100, 0.75), f("pigment_scale", pig, "scale", "f32", 104, 1.5 + 0.08 * member),
        f("ripple_strength", rip, "strength", "f32", 112, 0.04),
        f("wave_speed", wave, "speed", "f32", 200, 1.0), f("wave_amplitude", wave, "amplitude", "f32", 204, 0.06),
        f("wave_frequency", wave, "frequency", "f32", 208, 3.0), f("wave_time", wave, "_animTime", "f32", 220, 0.0),
    ] + grain_fields("node_FilmGrain_4", 296, 300, 304))
    params = "buffer_2"
    kernel_bindings = lambda src, dst: [
        {"group": 0, "binding": 0, "addressSpace": "uniform", "name": "params", "type": "SpringParams", "resource": {"kind": "uniform", "key": params}},
        {"group": 0, "binding": 1, "addressSpace": "storage", "name": "src_nodes", "type": "array<vec4f>", "resource": {"kind": "storage", "key": src}},
        {"group": 0, "binding": 2, "addressSpace": "storage", "name": "dst_nodes", "type": "array<vec4f>", "resource": {"kind": "storage", "key": dst}}]
    kernels = [
        ("watercolor_spring", [4, 4, 1], kernel_bindings("buffer_0", "buffer_1")),
        ("watercolor_spring", [4, 4, 1], kernel_bindings("buffer_1", "buffer_0")),
        ("watercolor_displace", [4, 4, 1], [
            {"group": 0, "binding": 0, "addressSpace": "uniform", "name": "params", "type": "SpringParams", "resource": {"kind": "uniform", "key": params}},
            {"group": 0, "binding": 1, "addressSpace": "storage", "name": "lattice", "type": "array<vec4f>", "resource": {"kind": "storage", "key": "buffer_0"}},
            {"group": 0, "binding": 2, "addressSpace": "handle", "name": "displacement", "type": "texture_storage_2d<rgba16float, write>", "resource": {"kind": "storageTexture", "key": "compute_0"}}]),
    ]
    names = [n for n, _ in SPRING_PARAMS]
    return {
        "family": "watercolor on paper", "block": block,
        "passes": [("watercolor_wash", "rtt_0", [], None), ("watercolor_bleed", "rtt_1", ["rtt_0", "compute_0"], style),
                   ("watercolor_final", "final", ["rtt_0", "compute_0", "rtt_1"], style)],
        "clocks": [clock(wave, "_animTime", 1, 220, speed_offset=200), clock("node_FilmGrain_4", "animTime", 10, 304, enabled_offset=296)],
        "textures": [{"key": "compute_0", "initialization": "zero", "width": 64, "height": 64, "format": "rgba16float", "storage": True}],
        "buffers": [("buffer_0", "storage", 65536, None, None), ("buffer_1", "storage", 65536, None, None),
                    ("buffer_2", "uniform", 44, [v for _, v in SPRING_PARAMS], flat_layout(names))],
        "kernels": kernels,
        "runtime": {"computePrograms": [{"kernels": ["compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl"], "phase": "before-rtt"}],
                    "hostFrames": [{"kind": "spring-lattice", "nodeId": rip, "props": {"damping": 3, "stiffness": 15, "radius": 1.5},
                                    "bufferKey": "buffer_2", "layout": flat_layout(names),
                                    "kernels": ["compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl"]}]},
    }


def lava_lamp(member):
    colours = {
        1: ("#ff6b35", "#f7c59f", "#ff006e", "#1a0a2e", "#3a0ca3"), 2: ("#ffbe0b", "#fb5607", "#ff006e", "#14061f", "#2e0f4f"),
        3: ("#06d6a0", "#118ab2", "#ef476f", "#071e26", "#073b4c"), 4: ("#f72585", "#b5179e", "#7209b7", "#10002b", "#240046"),
        5: ("#90be6d", "#f9c74f", "#f94144", "#0b1d14", "#1b3a2b"), 6: ("#e76f51", "#f4a261", "#e9c46a", "#1d1a05", "#264653"),
    }
    style = 1 if member == 6 else 0
    a, b, c, top, bottom = (rgb(x) for x in colours[member])
    lamp, blob = "node_Background_0", "node_Blob_1"
    block = UniformBlock(544, [
        f("lamp_top", lamp, "top", "vec3f", 16, top), f("lamp_bottom", lamp, "bottom", "vec3f", 32, bottom),
        f("blob_colorA", blob, "colorA", "vec3f", 320, a), f("blob_colorB", blob, "colorB", "vec3f", 336, b),
        f("blob_colorC", blob, "colorC", "vec3f", 352, c), f("blob_count", blob, "count", "f32", 368, 5.0 + (member % 3)),
        f("blob_size", blob, "size", "f32", 372, 0.16), f("blob_softness", blob, "softness", "f32", 376, 0.25),
        f("blob_speed", blob, "speed", "f32", 416, 0.5), f("blob_time", blob, "_animTime", "f32", 440, 0.0),
        f("blob_glow", blob, "glow", "f32", 444, 0.6),
    ] + grain_fields("node_FilmGrain_2", 472, 476, 480))
    return {
        "family": "lava lamp", "block": block, "passes": [("lava_lamp", "final", [], style)],
        "clocks": [clock(blob, "_animTime", 0.5, 440, speed_offset=416), clock("node_FilmGrain_2", "animTime", 10, 480, enabled_offset=472)],
    }


PARTICLE_MEMBERS = ["count", "dt", "time", "aspect", "domainX", "driftBase", "angleRad", "speedVar", "angleVarRad",
                    "randomness", "twinkle", "softness", "bodyR", "cursorX", "cursorY", "cursorRadSq", "cursorForce",
                    "dragMul", "seed"]


def dark_and_stormy():
    sky, orbits, flow, parts = "node_Sky_0", "node_Orbits_2", "node_FlowField_1", "node_Particles_3"
    block = UniformBlock(448, [
        f("sky_top", sky, "top", "vec3f", 16, rgb("#0b1020")), f("sky_bottom", sky, "bottom", "vec3f", 32, rgb("#24304a")),
        f("sky_cloud", sky, "cloud", "vec3f", 48, rgb("#5a6b8c")), f("sky_lightning", sky, "lightning", "vec3f", 64, rgb("#cfd9ff")),
        f("orbit_a", orbits, "positionsA", "vec4f", 160, [0.0, 0.0, 0.0, 0.0]),
        f("orbit_b", orbits, "positionsB", "vec4f", 176, [0.0, 0.0, 0.0, 0.0]),
        f("flow_speed", flow, "speed", "f32", 216, 3.3), f("flow_evolution_speed", flow, "evolutionSpeed", "f32", 220, 5.2),
        f("flow_scale", flow, "scale", "f32", 224, 1.6), f("flow_strength", flow, "strength", "f32", 228, 0.9),
        f("flow_time", flow, "_animTime", "f32", 236, 0.0), f("flow_evolution", flow, "_animTime_evolution", "f32", 240, 0.0),
        f("particle_color", parts, "color", "vec3f", 256, rgb("#9fc4ff")), f("particle_glow", parts, "glow", "f32", 268, 0.8),
    ] + grain_fields("node_FilmGrain_4", 376, 380, 384))
    particle_defaults = {"count": 1200, "dt": 0.016, "time": 0, "aspect": 4.0 / 3.0, "domainX": 4.0 / 3.0, "driftBase": 0.12,
                         "angleRad": 4.71238898, "speedVar": 0.3, "angleVarRad": 0.5235988, "randomness": 0.25,
                         "twinkle": 0.5, "softness": 0.1, "bodyR": 0.00234375, "cursorX": 0.6667, "cursorY": 0.5,
                         "cursorRadSq": 0.0484, "cursorForce": 0, "dragMul": 0.98, "seed": 7}
    params_layout = flat_layout(PARTICLE_MEMBERS)
    params_layout["size"] = 96
    params = {"group": 0, "binding": 0, "addressSpace": "uniform", "name": "params", "type": "ParticleParams", "resource": {"kind": "uniform", "key": "buffer_0"}}
    store = {"group": 0, "binding": 1, "addressSpace": "storage", "name": "particles", "type": "array<vec4f>", "resource": {"kind": "storage", "key": "buffer_1"}}
    density = {"group": 0, "binding": 2, "addressSpace": "storage", "name": "density", "type": "array<atomic<u32>>", "resource": {"kind": "storage", "key": "buffer_2"}}
    glow = {"group": 0, "binding": 3, "addressSpace": "handle", "name": "glow", "type": "texture_storage_2d<rgba16float, write>", "resource": {"kind": "storageTexture", "key": "compute_0"}}
    orbit = lambda rx, ry, fx, fy, px, py: {"radiusX": rx, "radiusY": ry, "freqX": fx, "freqY": fy, "phaseX": px, "phaseY": py}
    kernels = ["compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl", "compute-3.wgsl"]
    return {
        "family": "single effects", "block": block,
        "passes": [("stormy_clouds", "rtt_0", [], None), ("stormy_light", "rtt_1", ["rtt_0", "compute_0"], None),
                   ("stormy_final", "final", ["rtt_0", "compute_0", "rtt_1"], None)],
        "clocks": [clock(flow, "_animTime", 3.3, 236, speed_offset=216), clock(flow, "_animTime_evolution", 5.2, 240, speed_offset=220, prop="evolutionSpeed"),
                   clock("node_FilmGrain_4", "animTime", 10, 384, enabled_offset=376)],
        "textures": [{"key": "compute_0", "initialization": "zero", "width": 1024, "height": 1024, "format": "rgba16float", "storage": True}],
        "buffers": [("buffer_0", "uniform", 96, [particle_defaults[m] for m in PARTICLE_MEMBERS], params_layout),
                    ("buffer_1", "storage", 131072, None, None), ("buffer_2", "storage", 4194304, None, None)],
        "kernels": [("stormy_seed", [512, 1, 1], [params, store], "stormy_particles"),
                    ("stormy_step", [1, 1, 1], [params, store], "stormy_particles"),
                    ("stormy_splat", [1, 1, 1], [params, store, density], "stormy_particles"),
                    ("stormy_resolve", [64, 64, 1], [params, store, density, glow], "stormy_particles")],
        "runtime": {"computePrograms": [{"kernels": kernels, "phase": "before-rtt"}],
                    "hostFrames": [
                        {"kind": "studio-orbits", "nodeId": orbits, "speed": 2, "posA": 160, "posB": 176,
                         "orbits": [orbit(0.8, 0.6, 0.31, 0.23, 0.0, 1.1), orbit(0.6, 0.8, 0.19, 0.29, 2.1, 0.4),
                                    orbit(0.9, 0.5, 0.27, 0.17, 4.2, 2.6), orbit(0.5, 0.9, 0.13, 0.37, 1.3, 5.0)]},
                        {"kind": "floating-particles", "nodeId": parts,
                         "props": {"count": 1200, "speed": 0.25, "angle": 250, "speedVariance": 0.3, "angleVariance": 30,
                                   "randomness": 0.25, "twinkle": 0.5, "softness": 0.1, "particleSize": 1.2, "cursorStrength": 0.4},
                         "bufferKey": "buffer_0", "layout": params_layout, "kernels": kernels[:3]}]},
    }


def color_stream():
    s, bloom = "node_Strands_1", "node_Bloom_2"
    block = UniformBlock(528, [
        f("strand_speed", s, "speed", "f32", 48, 0.1),
        f("strand_c0", s, "color0", "vec3f", 64, rgb("#ff3cac")), f("strand_c1", s, "color1", "vec3f", 80, rgb("#784ba0")),
        f("strand_c2", s, "color2", "vec3f", 96, rgb("#2b86c5")), f("strand_c3", s, "color3", "vec3f", 112, rgb("#42e695")),
        f("strand_count", s, "count", "f32", 128, 14.0), f("strand_thickness", s, "thickness", "f32", 132, 0.01),
        f("strand_curl", s, "curl", "f32", 136, 1.4), f("strand_spread", s, "spread", "f32", 140, 0.7),
        f("strand_background", s, "background", "vec3f", 144, rgb("#05030c")),
        f("bloom_intensity", bloom, "intensity", "f32", 160, 0.9), f("bloom_radius", bloom, "radius", "f32", 164, 6.0),
        f("strand_color_speed", s, "colorSpeed", "f32", 384, 0.3),
        f("strand_time", s, "_animTime", "f32", 412, 0.0), f("strand_color_time", s, "_animTime_color", "f32", 416, 0.0),
    ])
    return {
        "family": "single effects", "block": block,
        "passes": [("color_stream_strands", "rtt_0", [], None), ("color_stream_bloom", "final", ["rtt_0"], None)],
        "clocks": [clock(s, "_animTime", 0.1, 412, speed_offset=48), clock(s, "_animTime_color", 0.3, 416, speed_offset=384, prop="colorSpeed")],
    }


def soft_prism():
    sw, blob, wave, sine, mask = "node_Swirl_0", "node_Blob_1", "node_WaveDistortion_2", "node_SineWave_3", "node_Mask_4"
    block = UniformBlock(1200, [
        f("prism_base_a", sw, "colorA", "vec3f", 16, rgb("#fbe3e8")), f("prism_base_b", sw, "colorB", "vec3f", 32, rgb("#b8e1ff")),
        f("prism_base_c", sw, "colorC", "vec3f", 48, rgb("#c7b8ff")),
        f("swirl_speed", sw, "speed", "f32", 340, 0.8), f("swirl_strength", sw, "strength", "f32", 344, 2.2),
        f("swirl_time", sw, "_animTime", "f32", 360, 0.0),
        f("blob_color", blob, "color", "vec3f", 704, rgb("#fff4d6")), f("blob_size", blob, "size", "f32", 716, 0.3),
        f("blob_intensity", blob, "intensity", "f32", 720, 0.35),
        f("blob_speed", blob, "speed", "f32", 736, 1.2), f("blob_time", blob, "_animTime", "f32", 760, 0.0),
        f("wave_speed", wave, "speed", "f32", 792, 2.5), f("wave_amplitude", wave, "amplitude", "f32", 796, 0.01),
        f("wave_frequency", wave, "frequency", "f32", 800, 9.0), f("wave_time", wave, "_animTime", "f32", 812, 0.0),
        f("sine_speed", sine, "speed", "f32", 840, -0.6), f("sine_amplitude", sine, "amplitude", "f32", 844, 1.0),
        f("sine_frequency", sine, "frequency", "f32", 848, 6.0), f("sine_time", sine, "_animTime", "f32", 868, 0.0),
        f("mask_scale", mask, "scale", "f32", 896, 0.8), f("mask_softness", mask, "softness", "f32", 900, 0.006),
        f("mask_ripple", mask, "ripple", "f32", 904, 0.05), f("mask_glow", mask, "glow", "f32", 908, 0.6),
    ])
    wave_params = [("cursorX", 0.5), ("cursorY", 0.5), ("cursorSpeed", 0.0), ("dt", 0.0), ("damping", 10.0), ("radius", 0.1), ("aspect", 4.0 / 3.0)]
    return {
        "family": "single effects", "block": block,
        "passes": [("soft_prism_swirl", "rtt_0", [], None), ("soft_prism_blob", "rtt_1", ["rtt_0"], None),
                   ("soft_prism_wave", "rtt_2", ["rtt_0", "rtt_1", "compute_0"], None),
                   ("soft_prism_final", "final", ["media_0", "rtt_0", "rtt_1", "compute_0", "rtt_2"], None)],
        "clocks": [clock(sw, "_animTime", 0.8, 360, speed_offset=340), clock(blob, "_animTime", 1.2, 760, speed_offset=736),
                   clock(wave, "_animTime", 2.5, 812, speed_offset=792), clock(sine, "_animTime", -0.6, 868, speed_offset=840)],
        "textures": [{"key": "compute_0", "initialization": "zero", "width": 128, "height": 128, "format": "rgba16float", "storage": True},
                     {"key": "media_0", "initialization": "bytes", "file": "media_0.bin", "width": MASK_SIZE, "height": MASK_SIZE, "format": "rgba16float", "storage": False}],
        "buffers": [("buffer_0", "storage", 65536, None, None), ("buffer_1", "storage", 65536, None, None),
                    ("buffer_2", "uniform", 28, [v for _, v in wave_params], flat_layout([n for n, _ in wave_params]))],
        "kernels": [("soft_prism_propagate", [8, 8, 1], [
                        {"group": 0, "binding": 0, "addressSpace": "storage", "name": "next", "type": "array<f32>", "resource": {"kind": "storage", "key": "buffer_0"}},
                        {"group": 0, "binding": 1, "addressSpace": "storage", "name": "current", "type": "array<f32>", "resource": {"kind": "storage", "key": "buffer_1"}},
                        {"group": 0, "binding": 2, "addressSpace": "uniform", "name": "params", "type": "WaveParams", "resource": {"kind": "uniform", "key": "buffer_2"}}], None, "propagate"),
                    ("soft_prism_gradient", [8, 8, 1], [
                        {"group": 0, "binding": 0, "addressSpace": "storage", "name": "field", "type": "array<f32>", "resource": {"kind": "storage", "key": "buffer_1"}},
                        {"group": 0, "binding": 1, "addressSpace": "handle", "name": "slope", "type": "texture_storage_2d<rgba16float, write>", "resource": {"kind": "storageTexture", "key": "compute_0"}}], None, "gradient")],
        "runtime": {"simulations": [{"kind": "cursor-ripples", "textureKey": "compute_0", "resolution": 128, "damping": 10, "radius": 2,
                                     "radiusScale": 0.05, "speedMax": 2, "teleportGuard": 0.25, "stateBufferByteLength": 65536,
                                     "stateBuffers": ["buffer_0", "buffer_1"], "paramsBuffer": "buffer_2"}]},
        "media": ["media_0"],
    }


def magnified_pixels():
    m = "node_Halftone_1_Glass_0_Aurora_0"
    block = UniformBlock(816, [
        f("aurora_sky", m, "sky", "vec3f", 16, rgb("#060b1a")), f("aurora_a", m, "auroraA", "vec3f", 32, rgb("#3cffb4")),
        f("aurora_b", m, "auroraB", "vec3f", 48, rgb("#3c8cff")), f("aurora_c", m, "auroraC", "vec3f", 64, rgb("#c33cff")),
        f("glass_scale", m, "glassScale", "f32", 80, 0.85), f("glass_refraction", m, "refraction", "f32", 84, 0.03),
        f("halftone_cells", m, "halftoneCells", "f32", 88, 70.0), f("halftone_blur", m, "halftoneBlur", "f32", 92, 2.0),
        f("pixel_cells", m, "pixelCells", "f32", 96, 48.0), f("pixel_gap", m, "pixelGap", "f32", 100, 0.06),
        f("mag_speed", m, "speed", "f32", 464, 10.0), f("mag_time", m, "_animTime", "f32", 496, 0.0),
    ])
    return {
        "family": "single effects", "block": block,
        "passes": [("magnified_aurora", "rtt_0", [], None), ("magnified_glass", "rtt_1", ["media_0", "rtt_0"], None),
                   ("magnified_blur", "rtt_2", ["rtt_1"], None), ("magnified_halftone", "rtt_3", ["media_1", "rtt_1", "rtt_2"], None),
                   ("magnified_pixels", "final", ["media_1", "rtt_1", "rtt_2", "rtt_3"], None)],
        "clocks": [clock(m, "_animTime", 10, 496, speed_offset=464)],
        "textures": [{"key": k, "initialization": "bytes", "file": k + ".bin", "width": MASK_SIZE, "height": MASK_SIZE, "format": "rgba16float", "storage": False}
                     for k in ("media_0", "media_1")],
        "media": ["media_0", "media_1"],
    }


def rolling_shadows():
    w, hills, la, lb = "node_WaveDistortion_1", "node_Hills_0", "node_Light_2", "node_Light_3"
    block = UniformBlock(352, [
        f("hills_sky_top", hills, "skyTop", "vec3f", 16, rgb("#1d2b53")), f("hills_sky_bottom", hills, "skyBottom", "vec3f", 32, rgb("#ff9e7a")),
        f("hills_near", hills, "near", "vec3f", 48, rgb("#3b2f63")), f("hills_far", hills, "far", "vec3f", 64, rgb("#8a5a9e")),
        f("shadow_strength", hills, "shadowStrength", "f32", 80, 0.8), f("shadow_falloff", hills, "falloff", "f32", 84, 3.0),
        f("light_color", la, "color", "vec3f", 160, rgb("#ffd9a0")),
        f("light_a", la, "position", "vec2f", 184, [0.592, 0.6448]),
        f("wave_speed", w, "speed", "f32", 200, 1.0), f("wave_amplitude", w, "amplitude", "f32", 204, 0.6),
        f("wave_time", w, "_animTime", "f32", 220, 0.0),
        f("light_b", lb, "position", "vec2f", 256, [0.37, 0.6643]),
    ])
    driver = lambda node, offset, ox, oy, mom, smooth: {
        "kind": "mouse-position", "type": "vec2f", "offset": offset, "nodeId": node, "prop": "position",
        "config": {"type": "mouse-position", "originX": ox, "originY": oy, "momentum": mom, "smoothing": smooth}}
    return {
        "family": "single effects", "block": block,
        "passes": [("rolling_hills", "rtt_0", [], None), ("rolling_shadow", "rtt_1", ["rtt_0"], None),
                   ("rolling_final", "final", ["rtt_0", "rtt_1"], None)],
        "clocks": [clock(w, "_animTime", 1, 220, speed_offset=200)],
        "runtime": {"drivers": [driver(la, 184, 0.592, 0.6448, 0.2, 0.6), driver(lb, 256, 0.37, 0.6643, 0.3, 0.8)]},
    }


def toxic_bloom():
    sw, blob, flow, tox = "node_Swirl_0", "node_Blob_1", "node_FlowField_3", "node_Toxic_2"
    block = UniformBlock(912, [
        f("toxic_dark", tox, "dark", "vec3f", 16, rgb("#031a0b")), f("toxic_mid", tox, "mid", "vec3f", 32, rgb("#2f9e2f")),
        f("toxic_hot", tox, "hot", "vec3f", 48, rgb("#d6ff3c")), f("toxic_exposure", tox, "exposure", "f32", 60, 1.6),
        f("bloom_intensity", tox, "bloom", "f32", 64, 1.2),
        f("swirl_speed", sw, "speed", "f32", 340, 0.3), f("swirl_strength", sw, "strength", "f32", 344, 1.8),
        f("swirl_time", sw, "_animTime", "f32", 360, 0.0),
        f("blob_size", blob, "size", "f32", 720, 0.25), f("blob_speed", blob, "speed", "f32", 736, 0.5),
        f("blob_time", blob, "_animTime", "f32", 760, 0.0),
        f("flow_speed", flow, "speed", "f32", 824, 1.0), f("flow_evolution_speed", flow, "evolutionSpeed", "f32", 828, 0.0),
        f("flow_scale", flow, "scale", "f32", 832, 2.0), f("flow_strength", flow, "strength", "f32", 836, 0.6),
        f("flow_time", flow, "_animTime", "f32", 844, 0.0), f("flow_evolution", flow, "_animTime_evolution", "f32", 848, 0.0),
    ])
    weights = []
    for y in range(-3, 4):
        for x in range(-3, 4):
            weights.append(math.exp(-(x * x + y * y) / 4.5))
    total = sum(weights)
    weights = [round(w / total, 6) for w in weights]
    h = lambda binding, name, key, kind="texture", ty="texture_2d<f32>": {
        "group": 0, "binding": binding, "addressSpace": "handle", "name": name, "type": ty, "resource": {"kind": kind, "key": key}}
    b = lambda binding, name, key, space, ty: {
        "group": 0, "binding": binding, "addressSpace": space, "name": name, "type": ty, "resource": {"kind": space, "key": key}}
    return {
        "family": "single effects", "block": block,
        "passes": [("toxic_field", "rtt_0", [], None), ("toxic_compose", "rtt_1", ["compute_0", "rtt_0"], None),
                   ("toxic_final", "final", ["rtt_1"], None)],
        "clocks": [clock(sw, "_animTime", 0.3, 360, speed_offset=340), clock(blob, "_animTime", 0.5, 760, speed_offset=736),
                   clock(flow, "_animTime", 1, 844, speed_offset=824), clock(flow, "_animTime_evolution", 0, 848, speed_offset=828, prop="evolutionSpeed")],
        "textures": [{"key": "texture_0", "initialization": "zero", "width": 1024, "height": 640, "format": "rgba32float", "storage": True},
                     {"key": "texture_1", "initialization": "zero", "width": 1024, "height": 640, "format": "rgba16float", "storage": True},
                     {"key": "compute_0", "initialization": "zero", "width": 1024, "height": 640, "format": "rgba16float", "storage": True}],
        "buffers": [("buffer_0", "storage", 196, weights, None),
                    ("buffer_1", "uniform", 16, [800, 600, 0, 0], flat_layout(["inputWidth", "inputHeight", "jitter", "dispersion"])),
                    ("buffer_2", "uniform", 12, [0.9375, 0, 0], flat_layout(["scaleY", "jitter", "dispersion"])),
                    ("buffer_3", "uniform", 24, [90, 0.5, 0.5, 0.47, 4.0 / 3.0, 360], flat_layout(["angle", "centerX", "centerY", "falloff", "aspect", "maxRadius"]))],
        "kernels": [("toxic_bright", [64, 40, 1], [h(0, "previous", "rtt_0"), b(1, "sizes", "buffer_1", "uniform", "InputSize"),
                                                   h(2, "bright", "texture_0", "storageTexture", "texture_storage_2d<rgba32float, write>")]),
                    ("toxic_blur", [64, 40, 1], [h(0, "bright", "texture_0"), b(1, "weights", "buffer_0", "storage", "array<f32>"),
                                                 b(2, "scale", "buffer_2", "uniform", "Scale"),
                                                 h(3, "blurred", "texture_1", "storageTexture", "texture_storage_2d<rgba16float, write>")]),
                    ("toxic_radial", [64, 40, 1], [h(0, "blurred", "texture_1"), b(1, "radial", "buffer_3", "uniform", "Radial"),
                                                   h(2, "bloom", "compute_0", "storageTexture", "texture_storage_2d<rgba16float, write>")])],
        "runtime": {"computePrograms": [{"kernels": ["compute-0.wgsl", "compute-1.wgsl", "compute-2.wgsl"], "phase": "before-rtt",
                                         "readsPreviousTargets": ["rtt_0"]}],
                    "resize": [{"bufferKey": "buffer_1", "offset": 0, "semantic": "inputWidth"},
                               {"bufferKey": "buffer_1", "offset": 4, "semantic": "inputHeight"},
                               {"bufferKey": "buffer_2", "offset": 0, "semantic": "height-ratio", "divisor": 640},
                               {"bufferKey": "buffer_3", "offset": 16, "semantic": "aspect"}]},
    }


def effects():
    out = []
    out += [(f"gradient-grid-{m}", gradient_grid(m)) for m in range(1, 10)]
    out += [(f"watercolor-on-paper-{m}", watercolor(m)) for m in range(1, 10)]
    out += [(f"lava-lamp-{m}", lava_lamp(m)) for m in range(1, 7)]
    out += [("dark-and-stormy-1", dark_and_stormy()), ("color-stream", color_stream()), ("soft-prism", soft_prism()),
            ("magnified-pixels", magnified_pixels()), ("rolling-shadows", rolling_shadows()), ("toxic-bloom", toxic_bloom())]
    return out


# ---------------------------------------------------------------------------------------------
# The brand-mark mask: a signed-distance field of the app icon's beacon, its six dots.

def beacon_mask(svg_text):
    circles = [(float(cx), float(cy), float(r)) for cx, cy, r in
               re.findall(r'<circle cx="([\d.]+)" cy="([\d.]+)" r="([\d.]+)"', svg_text)]
    assert circles, "the app icon has no beacon dots"
    box = float(re.search(r'viewBox="0 0 ([\d.]+) [\d.]+"', svg_text).group(1))
    circles = [(cx / box, cy / box, r / box) for cx, cy, r in circles]
    out = bytearray()
    for j in range(MASK_SIZE):
        y = (j + 0.5) / MASK_SIZE
        for i in range(MASK_SIZE):
            x = (i + 0.5) / MASK_SIZE
            d = min(math.hypot(x - cx, y - cy) - r for cx, cy, r in circles)
            inside = 1.0 if d < 0 else 0.0
            centre = math.hypot(x - 0.5, y - 0.5)
            out += struct.pack("<4e", d, inside, centre, 1.0)
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Bundles.

SAMPLERS = {name: {"magFilter": mode, "minFilter": mode, "addressModeU": address, "addressModeV": address}
            for name, mode, address in (("linearClamp", "linear", "clamp-to-edge"), ("nearestClamp", "nearest", "clamp-to-edge"),
                                        ("linearRepeat", "linear", "repeat"), ("nearestRepeat", "nearest", "repeat"))}


def pack_floats(values, length, layout):
    image = bytearray(length)
    if layout is None:
        struct.pack_into(f"<{len(values)}f", image, 0, *values)
    else:
        members = sorted(layout["members"].values(), key=lambda m: m["offset"])
        assert len(members) == len(values)
        for member, value in zip(members, values):
            struct.pack_into("<f", image, member["offset"], value)
    return bytes(image)


def build(wgsl_dir, svg_text):
    read = lambda name: open(f"{wgsl_dir}/{name}.wgsl", encoding="utf-8").read()
    common = read("common")
    mask = beacon_mask(svg_text)
    entries = []
    for effect_id, e in effects():
        block = e["block"]
        files = {}
        passes = []
        for n, (template, target, reads, style) in enumerate(e["passes"]):
            head = block.wgsl()
            bindings = [{"group": 0, "binding": 0, "addressSpace": "uniform", "name": "uniforms", "type": "VmUniforms",
                         "resource": {"kind": "uniform", "key": "composition"}}]
            for i, key in enumerate(reads):
                head += f"@group(1) @binding({i}) var t_{key}: texture_2d<f32>;\n"
                bindings.append({"group": 1, "binding": i, "addressSpace": "handle", "name": f"t_{key}", "type": "texture_2d<f32>",
                                 "resource": {"kind": "texture", "key": key}})
            if reads:
                head += "@group(2) @binding(0) var linearClamp: sampler;\n"
                bindings.append({"group": 2, "binding": 0, "addressSpace": "handle", "name": "linearClamp", "type": "sampler",
                                 "resource": {"kind": "sampler", "key": "linearClamp"}})
            if style is not None:
                head += f"const STYLE: i32 = {style};\n"
            body = read(template)
            entry = "final_1" if target == "final" else f"rtt_{target}"
            assert f"fn {entry}(" in body, (template, entry)
            for key in reads:
                assert f"t_{key}" in body, (template, key)
            files[f"pass-{n}.wgsl"] = ("text", head + "\n" + common + "\n" + body)
            passes.append({"file": f"pass-{n}.wgsl", "target": target, "format": "rgba8unorm" if target == "final" else "rgba16float",
                           "entry": entry, "reads": reads, "bindings": bindings})
        kernels = []
        for n, kernel in enumerate(e.get("kernels", [])):
            template, groups, bindings = kernel[0], kernel[1], kernel[2]
            prelude = kernel[3] if len(kernel) > 3 and kernel[3] else None
            kind = kernel[4] if len(kernel) > 4 else "static"
            source = (read(prelude) + "\n" if prelude else "") + common + "\n" + read(template)
            files[f"compute-{n}.wgsl"] = ("text", source)
            kernels.append({"kind": kind, "file": f"compute-{n}.wgsl", "entry": "main", "workgroups": groups, "bindings": bindings})
        buffers = []
        for key, kind, length, values, layout in e.get("buffers", []):
            name = key + ".bin"
            spec = {"key": key, "file": name, "kind": kind, "byteLength": length}
            if values is not None:
                spec["values"] = values
                if layout is not None:
                    spec["layout"] = layout
                files[name] = ("floats", pack_floats(values, length, layout))
            else:
                files[name] = ("zero", length)
            buffers.append(spec)
        for key in e.get("media", []):
            files[key + ".bin"] = ("stored", mask)
        files["uniforms.bin"] = ("stored", block.bytes())
        runtime = {"system": block.system(), "inactivePointerPolicy": "exported-origins", "referenceWarmupDraws": 10}
        runtime.update(e.get("runtime", {}))
        runtime["schedule"] = [k["file"] for k in kernels if k["kind"] == "static"] + [p["target"] for p in passes]
        digests = {}
        for name, (kind, content) in sorted(files.items()):
            data = content.encode() if kind == "text" else (bytes(content) if kind == "zero" else content)
            digests[name] = "sha256:" + hashlib.sha256(data).hexdigest()
        nodes = sorted({x.node for x in block.fields})
        manifest = {
            "artifactVersion": 1, "flipY": False, "finalColorEncoding": "sRGB OETF already applied in WGSL",
            "engine": {"name": "velmora-effect-composer", "version": "1.0.0", "license": "MIT",
                       "coreDigest": "sha256:" + hashlib.sha256(common.encode()).hexdigest()},
            "width": 800, "height": 600, "logicalWidth": 800, "logicalHeight": 600, "colorSpace": "p3-linear",
            "toneMapping": "linear", "premultipliedAlpha": True, "canvasColorSpace": "srgb",
            "uniform": {"file": "uniforms.bin", "group": 0, "binding": 0, "byteLength": block.length,
                        "layout": block.layout(), "initialValues": block.initial_values()},
            "passes": passes, "clocks": e["clocks"], "textures": e.get("textures", []), "samplers": SAMPLERS,
            "computeKernels": kernels, "buffers": buffers, "runtime": runtime,
            "nodes": [{"id": n, "type": n.split("_")[1]} for n in nodes],
            "provenance": {"tool": "generate_catalog.py", "toolVersion": "1", "design": effect_id, "family": e["family"],
                           **({"mask": "the app icon's beacon dots as a signed-distance field"} if e.get("media") else {})},
            "digests": digests,
        }
        files["manifest.json"] = ("text", json.dumps(manifest, indent=1, sort_keys=False) + "\n")
        entries.append((effect_id, files))
    return entries


def write(entries, blob_path, cpp_path):
    blob = bytearray()
    stored = {}

    def store(data):
        digest = hashlib.sha256(data).digest()
        if digest not in stored:
            while len(blob) % 16:
                blob.append(0)
            stored[digest] = (len(blob), len(data))
            blob.extend(data)
        return stored[digest]

    rows, effect_rows, values = [], [], []
    for effect_id, files in entries:
        first = len(rows)
        for name in sorted(files):
            kind, content = files[name]
            if kind == "zero":
                rows.append(f'    {{"{name}", FileKind::Zero, 0, {content}, 0, 0}},')
            elif kind == "floats":
                words = struct.unpack(f"<{len(content) // 4}I", content)
                rows.append(f'    {{"{name}", FileKind::Words, 0, {len(content)}, {len(values)}, {len(words)}}},')
                values.extend(words)
            else:
                data = content.encode() if kind == "text" else content
                offset, length = store(data)
                rows.append(f'    {{"{name}", FileKind::Stored, {offset}, {length}, 0, 0}},')
        effect_rows.append(f'    {{"{effect_id}", {first}, {len(rows) - first}}},')
    with open(blob_path, "wb") as out:
        out.write(blob)
    blob_file = blob_path.replace("\\", "/").replace('"', '\\"')
    with open(cpp_path, "w", encoding="utf-8") as out:
        # The blob's digest makes the source change whenever the blob does: a compiler cache does
        # not see the assembler's .incbin file and would otherwise reuse an object with old contents.
        out.write(f"""// Generated by generate_catalog.py: the built-in effects' index and their stored contents.
#include "velmora_shader_library/library_catalog/catalog_data.h"

[[maybe_unused]] static const char kStoredContentsDigest[] = "sha256:{hashlib.sha256(blob).hexdigest()}";

__asm__(".section .rodata\\n"
        ".balign 16\\n"
        "velmora_catalog_blob:\\n"
        ".incbin \\"{blob_file}\\"\\n"
        "velmora_catalog_blob_end:\\n"
        ".byte 0\\n"
        ".previous\\n");
extern "C" const unsigned char velmora_catalog_blob[];

namespace library_catalog {{

const StoredFile kStoredFiles[] = {{
{chr(10).join(rows)}
}};

const CatalogEntry kCatalogEntries[] = {{
{chr(10).join(effect_rows)}
}};

const std::uint32_t kStoredWords[] = {{
    {", ".join(str(v) for v in values) or "0"}
}};

const std::size_t kCatalogEntryCount = {len(effect_rows)};
const std::size_t kStoredContentBytes = {len(blob)};

const unsigned char* stored_contents() {{ return velmora_catalog_blob; }}

}}  // namespace library_catalog
""")


def main():
    wgsl_dir, svg_path, blob_path, cpp_path = sys.argv[1:5]
    with open(svg_path, encoding="utf-8") as svg:
        entries = build(wgsl_dir, svg.read())
    write(entries, blob_path, cpp_path)


if __name__ == "__main__":
    main()
