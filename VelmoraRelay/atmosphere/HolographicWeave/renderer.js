"use strict";
// The weave's WebGL renderer: the foil field over the whole view, then the woven strands over it,
// both coloured from the palette image. Everything it loads comes from the page's own origin.
window.WeaveRenderer = class {
  static async create(canvas) {
    const gl = canvas.getContext("webgl", { alpha: false, antialias: true, premultipliedAlpha: false, preserveDrawingBuffer: true });
    if (!gl) throw new Error("WebGL is unavailable");
    const [field, compositeVert, compositeFrag, shredVert, shredFrag, palette] = await Promise.all([
      WeaveRenderer.text("field.glsl"),
      WeaveRenderer.text("composite.vert"),
      WeaveRenderer.text("composite.frag"),
      WeaveRenderer.text("shred.vert"),
      WeaveRenderer.text("shred.frag"),
      WeaveRenderer.image("foil-reference.png"),
    ]);
    return new WeaveRenderer(canvas, gl, { field, compositeVert, compositeFrag, shredVert, shredFrag }, palette);
  }

  static async text(name) {
    const response = await fetch(name, { cache: "no-store" });
    if (!response.ok) throw new Error(`${name} could not be loaded (${response.status})`);
    return response.text();
  }

  static image(name) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error(`${name} could not be loaded`));
      image.src = name;
    });
  }

  constructor(canvas, gl, sources, palette) {
    this.canvas = canvas;
    this.gl = gl;
    this.strands = 14;
    const precision = "precision mediump float;\n";
    this.composite = this.program(precision + sources.compositeVert, precision + sources.field + sources.compositeFrag);
    this.shred = this.program(precision + sources.shredVert, precision + sources.field + sources.shredFrag);

    this.quad = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quad);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);

    const strandData = [];
    for (let s = 0; s < this.strands; s++) {
      for (const [x, y] of [[-1, -1], [1, -1], [1, 1], [-1, -1], [1, 1], [-1, 1]]) strandData.push(x, y, s);
    }
    this.strandBuffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.strandBuffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(strandData), gl.STATIC_DRAW);

    this.palette = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, this.palette);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, gl.RGB, gl.UNSIGNED_BYTE, palette);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  }

  program(vertexSource, fragmentSource) {
    const gl = this.gl;
    const compile = (type, source) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader) || "a shader did not compile");
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexSource));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentSource));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program) || "a shader did not link");
    const uniforms = {};
    const count = gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS);
    for (let i = 0; i < count; i++) {
      const name = gl.getActiveUniform(program, i).name;
      uniforms[name] = gl.getUniformLocation(program, name);
    }
    return { program, uniforms };
  }

  resize() {
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
  }

  use(pass, time, preset) {
    const gl = this.gl;
    gl.useProgram(pass.program);
    const u = pass.uniforms;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.palette);
    if (u.u_palette) gl.uniform1i(u.u_palette, 0);
    if (u.u_time) gl.uniform1f(u.u_time, time);
    if (u.u_density) gl.uniform1f(u.u_density, preset.density);
    if (u.u_sheen) gl.uniform1f(u.u_sheen, preset.sheen);
    if (u.u_tint) gl.uniform3fv(u.u_tint, preset.tint);
    if (u.u_resolution) gl.uniform2f(u.u_resolution, this.canvas.width, this.canvas.height);
    if (u.u_strands) gl.uniform1f(u.u_strands, this.strands);
  }

  draw(time, preset) {
    const gl = this.gl;
    this.resize();
    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    gl.disable(gl.BLEND);

    this.use(this.composite, time * preset.speed, preset);
    const position = gl.getAttribLocation(this.composite.program, "a_position");
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quad);
    gl.enableVertexAttribArray(position);
    gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
    gl.disableVertexAttribArray(position);

    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
    this.use(this.shred, time * preset.speed, preset);
    const corner = gl.getAttribLocation(this.shred.program, "a_corner");
    const strand = gl.getAttribLocation(this.shred.program, "a_strand");
    gl.bindBuffer(gl.ARRAY_BUFFER, this.strandBuffer);
    gl.enableVertexAttribArray(corner);
    gl.enableVertexAttribArray(strand);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 12, 0);
    gl.vertexAttribPointer(strand, 1, gl.FLOAT, false, 12, 8);
    gl.drawArrays(gl.TRIANGLES, 0, this.strands * 6);
    gl.disableVertexAttribArray(corner);
    gl.disableVertexAttribArray(strand);
  }
};
