// The painters: a frame scaled to the canvas's size on whole device pixels.
//
// Every VGA pixel covers exactly the same area of device pixels: the frame
// is scaled on whole device pixels by area, so a device pixel on the edge
// of two VGA pixels gets each colour by its share and all others are
// exact. That is the whole-factor nearest enlargement followed by a smooth
// scale, done in one step. The canvas holds one pixel per device pixel.
// The GPU does it (WebGL2); without WebGL2 the script does the same sums
// on a 2D canvas. Either puts the CRT look on the scaled picture when asked
// (crt_mask.js: the same integer steps in the shader and in the script).
import { applyCrt, crtTables, phaseFactors, DELTA_LEAST, DELTA_MOST } from './crt_mask.js';

// The area sums for one axis in integers: output pixel p of `size` starts
// in source cell floor(p * source / size), and the share of the next cell
// is what its area runs into it, over one source pixel's area.
const SCALE_SHADER = `#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D frame;
uniform ivec2 outSize;
uniform bool crt;
uniform int rowFactor[8];
out vec4 colour;
int masked(int v, int d) {
return v + ((((v * (255 - v)) >> 6) * d + 256) >> 9);
}
vec2 taps(int p, int source, int size) {
int cell = min(source - 1, p * source / size);
int over = (p + 1) * source - (cell + 1) * size;
float share = (source <= size && over > 0 && cell + 1 < source) ? float(over) / float(source) : 0.0;
return vec2(float(cell), share);
}
void main() {
int px = int(gl_FragCoord.x);
int py = outSize.y - 1 - int(gl_FragCoord.y);
vec2 tx = taps(px, 320, outSize.x), ty = taps(py, 200, outSize.y);
ivec2 c = ivec2(tx.x, ty.x);
ivec2 n = min(c + 1, ivec2(319, 199));
vec3 top = mix(texelFetch(frame, c, 0).rgb, texelFetch(frame, ivec2(n.x, c.y), 0).rgb, tx.y);
vec3 bottom = mix(texelFetch(frame, ivec2(c.x, n.y), 0).rgb, texelFetch(frame, n, 0).rgb, tx.y);
vec3 scaled = mix(top, bottom, ty.y);
if (crt) {
ivec3 v = ivec3(scaled * 255.0 + 0.5);
int factor = rowFactor[(((2 * py + 1) * 100) % outSize.y) * 8 / outSize.y];
ivec3 own = ivec3(equal(ivec3(px % 3), ivec3(0, 1, 2)));
ivec3 d = clamp((((own * 141 + (1 - own) * 122) * factor) >> 7) - 128, ${DELTA_LEAST}, ${DELTA_MOST});
scaled = vec3(masked(v.r, d.r), masked(v.g, d.g), masked(v.b, d.b)) / 255.0;
}
colour = vec4(scaled, 1.0);
}`;
const VERTEX_SHADER = `#version 300 es
void main() {
vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

// A WebGL2 drawn by the CPU (SwiftShader, llvmpipe, Windows' basic
// renderer: a machine without GPU acceleration, or a blocklisted GPU)
// presents a fraction of the frames the 2D path does at a large size (9-10
// frames/s against 43-60 at 2560x1440 x2): the page takes the 2D path there.
const SOFTWARE_RENDERER = /SwiftShader|llvmpipe|softpipe|lavapipe|Software|Basic Render/i;

// The renderer's name, unmasked where the browser tells it.
function rendererName(gl) {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
}

// Null without WebGL2; { software, release } where it is drawn in software
// and allowSoftware is not given.
export function webglPainter(canvas, allowSoftware = false) {
  const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                           preserveDrawingBuffer: false, powerPreference: 'low-power' });
  if (!gl) return null;
  const renderer = rendererName(gl);
  // The context given up, so that the 2D painter can take a fresh canvas.
  const release = () => gl.getExtension('WEBGL_lose_context')?.loseContext();
  const software = SOFTWARE_RENDERER.test(renderer);
  if (software && !allowSoftware) return { software: renderer, release };
  const compile = (type, text) => {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, text);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  };
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX_SHADER));
  gl.attachShader(program, compile(gl.FRAGMENT_SHADER, SCALE_SHADER));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
  gl.useProgram(program);
  gl.bindVertexArray(gl.createVertexArray());
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 320, 200);
  for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                               [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, name, value);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  gl.uniform1i(gl.getUniformLocation(program, 'frame'), 0);
  const outSize = gl.getUniformLocation(program, 'outSize');
  const crtOn = gl.getUniformLocation(program, 'crt');
  const rowFactor = gl.getUniformLocation(program, 'rowFactor');
  return {
    name: 'webgl2',
    renderer,
    software: software ? renderer : null,
    release,
    resize(width, height, crt = false) {
      gl.viewport(0, 0, width, height);
      gl.uniform2i(outSize, width, height);
      gl.uniform1i(crtOn, crt ? 1 : 0);
      if (crt) gl.uniform1iv(rowFactor, phaseFactors(height));
    },
    draw(pixels) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
  };
}

// For each of `size` output pixels: the source pixel it starts in and the
// share (0..256) of the next one, from the area the output pixel covers.
function areaTaps(source, size) {
  const first = new Uint16Array(size);
  const share = new Uint16Array(size);
  const step = source / size;
  for (let i = 0; i < size; i++) {
    const from = i * step;
    const to = (i + 1) * step;
    const cell = Math.min(source - 1, Math.floor(from));
    first[i] = cell;
    // Smaller than one source pixel per output pixel: no two-pixel blend.
    const next = cell + 1;
    share[i] = step <= 1 && to > next && next < source ? Math.round((to - next) / step * 256) : 0;
  }
  return { first, share };
}

export function canvasPainter(canvas) {
  const ctx = canvas.getContext('2d', { alpha: false });
  let scaled = null, scaledWords = null, across = null, acrossWords = null, columnTaps = null, rowTaps = null;
  let crt = null;
  return {
    name: '2d',
    resize(width, height, crtOn = false) {
      crt = crtOn ? crtTables(width, height) : null;
      scaled = ctx.createImageData(width, height);
      scaledWords = new Uint32Array(scaled.data.buffer);
      across = new Uint8ClampedArray(width * 200 * 4);
      acrossWords = new Uint32Array(across.buffer);
      columnTaps = areaTaps(320, width);
      rowTaps = areaTaps(200, height);
    },
    draw(src) {
      const width = scaled.width, height = scaled.height;
      const srcWords = new Uint32Array(src.buffer, src.byteOffset, 64000);
      const { first: cf, share: cs } = columnTaps;
      for (let y = 0; y < 200; y++) {
        const srcRow = y * 320, outRow = y * width;
        for (let x = 0; x < width; x++) {
          const w = cs[x];
          const s = srcRow + cf[x];
          if (w === 0) {
            acrossWords[outRow + x] = srcWords[s];
          } else {
            const a = s * 4, o = (outRow + x) * 4, v = 256 - w;
            across[o] = (src[a] * v + src[a + 4] * w + 128) >> 8;
            across[o + 1] = (src[a + 1] * v + src[a + 5] * w + 128) >> 8;
            across[o + 2] = (src[a + 2] * v + src[a + 6] * w + 128) >> 8;
            across[o + 3] = 255;
          }
        }
      }
      const out = scaled.data;
      const { first: rf, share: rs } = rowTaps;
      for (let y = 0; y < height; y++) {
        const w = rs[y];
        const a = rf[y] * width;
        if (w === 0) {
          scaledWords.set(acrossWords.subarray(a, a + width), y * width);
        } else {
          const v = 256 - w, o = y * width * 4, p = a * 4, q = (a + width) * 4;
          for (let i = 0; i < width * 4; i += 4) {
            out[o + i] = (across[p + i] * v + across[q + i] * w + 128) >> 8;
            out[o + i + 1] = (across[p + i + 1] * v + across[q + i + 1] * w + 128) >> 8;
            out[o + i + 2] = (across[p + i + 2] * v + across[q + i + 2] * w + 128) >> 8;
            out[o + i + 3] = 255;
          }
        }
      }
      if (crt) applyCrt(out, width, height, crt);
      ctx.putImageData(scaled, 0, 0);
    },
  };
}
