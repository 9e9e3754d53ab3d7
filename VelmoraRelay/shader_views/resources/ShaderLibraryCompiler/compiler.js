// The shader compiler of the customised backgrounds. The host (VelmoraShaderCompiler) evaluates
// this file once per compile, calls NativeShaderCompiler.start(effectID, overridesJSON, requestID)
// and waits for __shaderComplete(requestID, resultJSON, errorMessage). The result is the built-in
// effect's own bundle (its passes, kernels, textures and buffers unchanged) with its uniform image
// rewritten: the effect's initial values with the user's layer values written over them.
//
// A layer value is found under its node id ("nodes") or under "root", then its control key; it
// sets the uniform field "<node id>.<key>" when the effect lets the user set that field. A scalar
// field takes a number; a vector field takes an array of numbers, an object of "x", "y", "z" and
// "w" numbers, or for three and four components a "#rrggbb" or "#rrggbbaa" colour. Other values
// are kept in the request (and so in the cache key) but do not change the image.
var NativeShaderCompiler = (function () {
    "use strict";

    var REVISION = "8d1e4b7c2a9f6035d7e2c1b8a4f93e6d0c5b7a2f9e4d1c8b3a6f0e5d2c9b7a41";

    var COMPONENTS = { f32: 1, i32: 1, u32: 1, vec2f: 2, vec3f: 3, vec4f: 4 };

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

    function unbase64(text) {
        var clean = text.replace(/=+$/, "");
        var bytes = new Uint8Array(Math.floor(clean.length * 3 / 4));
        var bits = 0, value = 0, at = 0;
        for (var i = 0; i < clean.length; ++i) {
            value = (value << 6) | BASE64.indexOf(clean.charAt(i));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes[at++] = (value >> bits) & 255;
            }
        }
        return bytes;
    }

    function decodeUTF8(bytes) {
        var text = "";
        for (var i = 0; i < bytes.length; i += 8192)
            text += String.fromCharCode.apply(null, Array.prototype.slice.call(bytes.subarray(i, i + 8192)));
        return decodeURIComponent(escape(text));
    }

    function colour(text, count) {
        var m = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(text);
        if (!m)
            return null;
        var n = parseInt(m[1], 16);
        var out = [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
        if (count === 4)
            out.push(m[2] ? parseInt(m[2], 16) / 255 : 1);
        return out;
    }

    // The field's components from a user's value, or null for a value of another shape.
    function components(value, type) {
        var count = COMPONENTS[type];
        var out = null;
        if (typeof value === "number")
            out = count === 1 ? [value] : null;
        else if (Array.isArray(value))
            out = value.length === count ? value : null;
        else if (typeof value === "string")
            out = count >= 3 ? colour(value, count) : null;
        else if (value && typeof value === "object" && count > 1)
            out = ["x", "y", "z", "w"].slice(0, count).map(function (k) { return value[k]; });
        if (!out)
            return null;
        for (var i = 0; i < out.length; ++i) {
            if (typeof out[i] !== "number" || !isFinite(out[i]))
                return null;
        }
        return out;
    }

    // The user's value for a field path "<node>.<key>", from its node or from "root".
    function userValue(overrides, path) {
        var dot = path.lastIndexOf(".");
        var node = dot < 0 ? null : path.substring(0, dot), key = path.substring(dot + 1);
        var nodes = overrides.nodes && typeof overrides.nodes === "object" ? overrides.nodes : {};
        var holder = node === null ? overrides.root : nodes[node];
        if (!holder || typeof holder !== "object" || !Object.prototype.hasOwnProperty.call(holder, key))
            return undefined;
        return holder[key];
    }

    function isShaderText(name) { return /\.wgsl$/.test(name); }

    function build(effectID, overrides) {
        var builtIn = __shaderBuiltInEffect(effectID);
        if (!builtIn)
            throw new Error("Unknown shader effect " + effectID + ".");
        builtIn = JSON.parse(builtIn);
        var files = builtIn.files;
        var manifest = JSON.parse(decodeUTF8(unbase64(files["manifest.json"])));
        var uniform = manifest.uniform;
        var image = unbase64(files[uniform.file]);
        var view = new DataView(image.buffer);
        var initialValues = uniform.initialValues || {};

        builtIn.fields.forEach(function (field) {
            var value = components(userValue(overrides, field.path), field.type);
            if (!value || field.offset + 4 * value.length > image.length)
                return;
            for (var i = 0; i < value.length; ++i) {
                if (field.type === "i32")
                    view.setInt32(field.offset + 4 * i, Math.round(value[i]), true);
                else if (field.type === "u32")
                    view.setUint32(field.offset + 4 * i, Math.max(0, Math.round(value[i])), true);
                else
                    view.setFloat32(field.offset + 4 * i, value[i], true);
            }
            initialValues[field.path] = value.length === 1 ? value[0] : value;
        });
        uniform.initialValues = initialValues;

        var texts = {}, binaries = {};
        Object.keys(files).forEach(function (name) {
            if (name === "manifest.json")
                return;
            if (isShaderText(name))
                texts[name] = decodeUTF8(unbase64(files[name]));
            else
                binaries[name] = files[name];
        });
        binaries[uniform.file] = base64(image);

        // Every file the manifest names carries its digest; a texture made in place names none.
        function digest(entry) {
            if (entry.file === undefined || entry.file === null) {
                entry.file = null;
                return;
            }
            entry.sha256 = Object.prototype.hasOwnProperty.call(texts, entry.file)
                ? __shaderSHA256(texts[entry.file], true)
                : __shaderSHA256(binaries[entry.file], false);
        }
        digest(uniform);
        ["passes", "computeKernels", "textures", "buffers"].forEach(function (list) {
            manifest[list] = Array.isArray(manifest[list]) ? manifest[list] : [];
            manifest[list].forEach(digest);
        });
        // The bundle format the cache and renderer read for compiled bundles.
        manifest.engine = Object.assign({}, manifest.engine, { version: "4.0.5" });

        return { revision: REVISION, manifest: manifest, texts: texts, files: binaries };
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
