// The shader compiler of the customised backgrounds. The host (VelmoraShaderCompiler) evaluates
// this file once per compile, calls NativeShaderCompiler.start(effectID, overridesJSON, requestID)
// and waits for __shaderComplete(requestID, resultJSON, errorMessage). The result is one artifact
// bundle: a single full-screen pass whose palette and motion come from the effect's family and the
// user's layer values, with a uniform image that carries them.
//
// Layer values the compiler reads (any node, "root" included, in ascending node and key order):
// colours as "#rrggbb" texts fill the palette's three slots in turn; the numbers "scale",
// "intensity" and "speed" set the pattern's size, brightness and pace. Other values are kept in
// the request (and so in the cache key) but do not change the image.
var NativeShaderCompiler = (function () {
    "use strict";

    var REVISION = "5f2c8e7a1d4b9036c2e8f1a7b5d3c9e04a6f8b2d1c7e5a3f9b0d4c6e8a2f1b37";

    var FAMILIES = {
        "toxic-bloom": { pattern: "waves", palette: ["#0b3d2e", "#9be15d", "#1fd1c1"] },
        "rolling-shadows": { pattern: "waves", palette: ["#05060f", "#4a6cff", "#ff7ab8"] },
        "magnified-pixels": { pattern: "grid", palette: ["#101020", "#ff5f6d", "#38ef7d"] },
        "soft-prism": { pattern: "waves", palette: ["#1b1f3b", "#8e7dff", "#4dd6ff"] },
        "color-stream": { pattern: "waves", palette: ["#07070d", "#21d4fd", "#b721ff"] },
        "dark-and-stormy": { pattern: "waves", palette: ["#02040a", "#1e3a8a", "#60a5fa"] },
        "lava-lamp": { pattern: "blobs", palette: ["#1a0526", "#ff6a3d", "#ffd23f"] },
        "watercolor-on-paper": { pattern: "waves", palette: ["#f4efe6", "#6ea8d8", "#e58fb1"] },
        "gradient-grid": { pattern: "grid", palette: ["#0d1021", "#5b8cff", "#ff8a5b"] }
    };

    var PATTERNS = {
        waves: "    let w = 0.5 + 0.5 * sin(p.x * 6.2831 + t) * cos(p.y * 4.0 - t * 0.7);\n" +
               "    let v = 0.5 + 0.5 * sin((p.x + p.y) * 3.0 + t * 1.3);\n",
        blobs: "    let a = length(p - vec2f(0.5 + 0.3 * sin(t), 0.5 + 0.3 * cos(t * 0.8)));\n" +
               "    let b = length(p - vec2f(0.5 + 0.3 * cos(t * 0.6), 0.5 + 0.3 * sin(t * 1.1)));\n" +
               "    let w = clamp(0.08 / (a * a + 0.02) + 0.08 / (b * b + 0.02), 0.0, 1.0);\n" +
               "    let v = 0.5 + 0.5 * sin(p.y * 3.0 + t * 0.4);\n",
        grid: "    let g = abs(fract(p * 8.0) - vec2f(0.5));\n" +
              "    let line = smoothstep(0.46, 0.5, max(g.x, g.y));\n" +
              "    let w = 0.5 + 0.5 * sin(p.x * 3.0 + p.y * 2.0 + t);\n" +
              "    let v = line;\n"
    };

    var LAYOUT = {
        type: "struct", offset: 0, size: 112, alignment: 16,
        members: {
            _sys: {
                type: "struct", offset: 0, size: 48,
                members: {
                    time: { type: "f32", offset: 0, size: 4 },
                    aspect: { type: "f32", offset: 4, size: 4 },
                    pointerActive: { type: "f32", offset: 8, size: 4 },
                    viewportSize: { type: "vec2f", offset: 16, size: 8 },
                    logicalViewportSize: { type: "vec2f", offset: 24, size: 8 },
                    pointer: { type: "vec2f", offset: 32, size: 8 }
                }
            },
            colorA: { type: "vec4f", offset: 48, size: 16 },
            colorB: { type: "vec4f", offset: 64, size: 16 },
            colorC: { type: "vec4f", offset: 80, size: 16 },
            params: { type: "vec4f", offset: 96, size: 16 }
        }
    };

    var BINDING = { group: 0, binding: 0, addressSpace: "uniform", name: "u", type: "Uniforms" };

    function familyOf(effectID) {
        if (Object.prototype.hasOwnProperty.call(FAMILIES, effectID))
            return effectID;
        var dash = effectID.lastIndexOf("-");
        if (dash > 0 && /^[1-9]$/.test(effectID.substring(dash + 1))) {
            var family = effectID.substring(0, dash);
            if (Object.prototype.hasOwnProperty.call(FAMILIES, family))
                return family;
        }
        return null;
    }

    function rgb(hex) {
        var m = /^#([0-9a-fA-F]{6})$/.exec(hex);
        if (!m)
            return null;
        var n = parseInt(m[1], 16);
        return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
    }

    // The values of every node in ascending node id, then key order.
    function layerValues(overrides) {
        var nodes = [];
        var byId = overrides.nodes && typeof overrides.nodes === "object" ? overrides.nodes : {};
        Object.keys(byId).sort().forEach(function (id) { nodes.push(byId[id]); });
        if (overrides.root && typeof overrides.root === "object")
            nodes.push(overrides.root);
        var values = [];
        nodes.forEach(function (node) {
            if (!node || typeof node !== "object")
                return;
            Object.keys(node).sort().forEach(function (key) { values.push({ key: key, value: node[key] }); });
        });
        return values;
    }

    var BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    function base64(bytes) {
        var out = "";
        for (var i = 0; i < bytes.length; i += 3) {
            var a = bytes[i], b = i + 1 < bytes.length ? bytes[i + 1] : 0, c = i + 2 < bytes.length ? bytes[i + 2] : 0;
            var n = (a << 16) | (b << 8) | c;
            out += BASE64.charAt((n >> 18) & 63) + BASE64.charAt((n >> 12) & 63);
            out += i + 1 < bytes.length ? BASE64.charAt((n >> 6) & 63) : "=";
            out += i + 2 < bytes.length ? BASE64.charAt(n & 63) : "=";
        }
        return out;
    }

    function utf8Length(text) {
        var length = 0;
        for (var i = 0; i < text.length; ++i) {
            var c = text.charCodeAt(i);
            if (c < 0x80) length += 1;
            else if (c < 0x800) length += 2;
            else if (c >= 0xd800 && c < 0xdc00) { length += 4; ++i; }
            else length += 3;
        }
        return length;
    }

    function shader(pattern) {
        return "struct Sys {\n    time: f32,\n    aspect: f32,\n    pointerActive: f32,\n    pad0: f32,\n" +
            "    viewportSize: vec2f,\n    logicalViewportSize: vec2f,\n    pointer: vec2f,\n    pad1: vec2f,\n};\n" +
            "struct Uniforms {\n    sys: Sys,\n    colorA: vec4f,\n    colorB: vec4f,\n    colorC: vec4f,\n    params: vec4f,\n};\n" +
            "@group(0) @binding(0) var<uniform> u: Uniforms;\n\n" +
            "@fragment\nfn main(input: VmLibraryVertex) -> @location(0) vec4f {\n" +
            "    let t = u.sys.time * u.params.z;\n" +
            "    let p = input.uv * u.params.x;\n" +
            PATTERNS[pattern] +
            "    var c = mix(u.colorA.rgb, u.colorB.rgb, w);\n" +
            "    c = mix(c, u.colorC.rgb, v * 0.5);\n" +
            "    return vec4f(clamp(c * u.params.y, vec3f(0.0), vec3f(1.0)), 1.0);\n}\n";
    }

    function build(effectID, overrides) {
        var family = familyOf(effectID);
        if (family === null)
            throw new Error("Unknown shader effect " + effectID + ".");
        var look = FAMILIES[family];
        var palette = look.palette.map(rgb);
        var scale = 1, intensity = 1, speed = 1, slot = 0;
        layerValues(overrides).forEach(function (entry) {
            var value = entry.value;
            if (typeof value === "string" && rgb(value) && slot < 3)
                palette[slot++] = rgb(value);
            else if (typeof value === "number" && isFinite(value)) {
                if (entry.key === "scale") scale = Math.min(Math.max(value, 0.05), 20);
                else if (entry.key === "intensity") intensity = Math.min(Math.max(value, 0), 4);
                else if (entry.key === "speed") speed = Math.min(Math.max(value, 0), 10);
            }
        });

        var floats = new Float32Array(28);
        for (var i = 0; i < 3; ++i) {
            floats[12 + i * 4] = palette[i][0];
            floats[13 + i * 4] = palette[i][1];
            floats[14 + i * 4] = palette[i][2];
            floats[15 + i * 4] = 1;
        }
        floats[24] = scale;
        floats[25] = intensity;
        floats[26] = speed;
        var uniforms = base64(new Uint8Array(floats.buffer));
        var wgsl = shader(look.pattern);

        var manifest = {
            artifactVersion: 1,
            engine: { version: "4.0.5" },
            flipY: false,
            finalColorEncoding: "sRGB OETF already applied in WGSL",
            uniform: {
                file: "uniforms.bin", group: 0, binding: 0, byteLength: 112, layout: LAYOUT,
                sha256: __shaderSHA256(uniforms, false)
            },
            passes: [{
                file: "pass-0.wgsl", target: "final", format: "rgba8unorm", entry: "main", reads: [],
                bindings: [BINDING], sha256: __shaderSHA256(wgsl, true), byteLength: utf8Length(wgsl)
            }],
            clocks: [],
            computeKernels: [],
            textures: [],
            buffers: []
        };
        return {
            revision: REVISION,
            manifest: manifest,
            texts: { "pass-0.wgsl": wgsl },
            files: { "uniforms.bin": uniforms }
        };
    }

    return {
        revision: REVISION,
        start: function (effectID, overridesJSON, requestID) {
            var overrides = JSON.parse(overridesJSON);
            // The bundle is made on the next turn, so that the host's queue stays responsive.
            __shaderNextTurn(function () {
                var result;
                try {
                    result = JSON.stringify(build(effectID, overrides));
                } catch (error) {
                    __shaderComplete(requestID, "", String(error && error.message ? error.message : error));
                    return;
                }
                __shaderComplete(requestID, result, "");
            });
        }
    };
})();
