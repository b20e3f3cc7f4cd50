// The page side of the web backend (see web_backend.cpp): the canvas and
// how frames reach it (a 2D context's putImageData, or a WebGL texture),
// drawn through an OffscreenCanvas that the canvas hands its control to
// where the browser offers one (its frames then go to the browser's
// compositor directly, not through the page's own painting: about 3 % of a
// core less for a canvas that changes every refresh, bench/chromium_cpu.sh),
// the key event queue, the waits that hand the thread to the browser, and
// the browser's full screen. Frames reach the canvas at the browser's
// refresh (requestAnimationFrame): the latest finished one, read where the
// program keeps it (it stays unchanged until the program presents again,
// and the program runs only while this script waits). A page that
// defines window.demoTestHooks (the tests' instruments do) is told when the
// program opens, presents, waits and wakes and when a frame is drawn; the
// shipped pages define none and pay one test a call.
mergeInto(LibraryManager.library, {
  $WebDemo__deps: ['$callUserCallback'],
  $WebDemo: {
    canvas: null,
    surface: null,  // what is drawn on: the canvas's OffscreenCanvas, or the canvas
    presenter: null,
    fullScreen: false,
    keyboardLocked: false,
    keys: [],
    hooks: null,  // window.demoTestHooks, when a test page installs them
    // The latest finished picture, in the program's memory, and where the
    // canvas does not show it yet; the canvas is updated at the browser's
    // refresh.
    shown: null,  // {address, width, height}
    dirty: [],  // rectangles to draw: [left, top, right, bottom] each
    // A full-screen program's canvas: the stage's size in device pixels.
    stageWidth: 0,
    stageHeight: 0,
    drawRequested: false,
    presented: 0,  // frames the program presented
    yieldChannel: null,
    yieldPending: null,

    // Kinds as browser_keys.h numbers them; the program translates the key.
    queueKey: function(kind, event) {
      if (WebDemo.keys.length < 1024) {
        WebDemo.keys.push([kind, event ? event.keyCode || 0 : 0, event ? event.key || '' : '']);
      }
    },

    onKeyDown: function(event) {
      if (ABORT) return;
      WebDemo.queueKey(event.repeat ? 2 : 1, event);
      if (WebDemo.fullScreen && (event.key === 'f' || event.key === 'F') && !event.repeat &&
          !document.fullscreenElement) {
        WebDemo.enterFullScreen();
      }
      // Keys the page would scroll or move the focus with; browser shortcuts
      // (with Ctrl, Alt or Meta) and the function keys stay the browser's.
      if (!event.ctrlKey && !event.altKey && !event.metaKey &&
          ['Backspace', 'Tab', 'Enter', ' ', 'ArrowLeft', 'ArrowUp', 'ArrowRight',
           'ArrowDown'].indexOf(event.key) >= 0) {
        event.preventDefault();
      }
    },

    onKeyUp: function(event) {
      if (!ABORT) WebDemo.queueKey(3, event);
    },

    onBlur: function() {
      if (!ABORT) WebDemo.queueKey(4, null);
    },

    onFocus: function() {
      if (!ABORT) WebDemo.queueKey(5, null);
    },

    // The stage's size in device pixels, whole ones: the canvas sits at the
    // stage's top-left corner at exactly that size, so that the browser
    // shows its pixels as they are, never scaled.
    measureStage: function() {
      var stage = WebDemo.canvas.parentElement || document.body;
      var box = stage.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
      WebDemo.stageWidth = Math.max(1, Math.floor(box.width * ratio));
      WebDemo.stageHeight = Math.max(1, Math.floor(box.height * ratio));
    },

    // The drawing surface's size in pixels; the canvas's size on the page
    // is set with it, as a canvas whose control has gone to an
    // OffscreenCanvas takes its size from the frames it is given only.
    sizeCanvas: function(width, height) {
      var surface = WebDemo.surface, style = WebDemo.canvas.style;
      surface.width = width;
      surface.height = height;
      var ratio = WebDemo.fullScreen ? window.devicePixelRatio || 1 : 1;
      style.width = width / ratio + 'px';
      style.height = height / ratio + 'px';
    },

    // The picture at `address` as image data, the program's memory seen
    // directly; made again when that memory grows (and moves).
    imageCache: [],
    imageAt: function(shown) {
      var cache = WebDemo.imageCache;
      for (var i = 0; i < cache.length; i++) {
        var held = cache[i];
        if (held.address === shown.address && held.image.width === shown.width &&
            held.image.height === shown.height && held.image.data.buffer === HEAPU8.buffer) {
          return held.image;
        }
      }
      var data = new Uint8ClampedArray(HEAPU8.buffer, shown.address, shown.width * shown.height * 4);
      var image = new ImageData(data, shown.width, shown.height);
      // The program shows at most four pictures in turn: its two buffers, or
      // two scaled pictures.
      if (cache.length >= 4 || (cache.length && cache[0].image.data.buffer !== HEAPU8.buffer)) cache.shift();
      cache.push({address: shown.address, image: image});
      return image;
    },

    enterFullScreen: function() {
      var stage = WebDemo.canvas.parentElement || WebDemo.canvas;
      if (!stage.requestFullscreen || document.fullscreenElement) return;
      stage.requestFullscreen({navigationUI: 'hide'}).then(function() {
        // In full screen the browser keeps Escape for leaving it, unless the
        // page locks the key: then Escape reaches the program (holding it
        // down still leaves full screen).
        if (navigator.keyboard && navigator.keyboard.lock) {
          return navigator.keyboard.lock(['Escape']).then(function() {
            WebDemo.keyboardLocked = true;
          }, function() {});
        }
      }).catch(function(error) {
        console.warn('full screen refused: ' + error);
      });
    },

    onFullScreenChange: function() {
      if (document.fullscreenElement || ABORT) return;
      var locked = WebDemo.keyboardLocked;
      WebDemo.keyboardLocked = false;
      if (!locked) {
        // Escape went to the browser, which left full screen: the program
        // still gets the Escape the user pressed, held for a few frames.
        var escape = {keyCode: 27, key: 'Escape'};
        WebDemo.queueKey(1, escape);
        setTimeout(function() { WebDemo.queueKey(3, escape); }, 250);
      }
    },

    // A full-screen triangle sampling the frame texture texel for texel.
    makeWebGlPresenter: function(surface) {
      var options = {alpha: false, antialias: false, depth: false, stencil: false,
                     premultipliedAlpha: false, preserveDrawingBuffer: false};
      var gl = surface.getContext('webgl2', options);
      var webgl2 = !!gl;
      if (!gl) gl = surface.getContext('webgl', options);
      if (!gl) return null;
      var p = {gl: gl, kind: webgl2 ? 'webgl2' : 'webgl', fresh: true};
      p.setUp = function() {
        var vs = gl.createShader(gl.VERTEX_SHADER);
        gl.shaderSource(vs, 'attribute vec2 p; varying vec2 uv;' +
            'void main() { uv = vec2(p.x + 1.0, 1.0 - p.y) * 0.5; gl_Position = vec4(p, 0.0, 1.0); }');
        gl.compileShader(vs);
        var fs = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(fs, 'precision mediump float; uniform sampler2D frame; varying vec2 uv;' +
            'void main() { gl_FragColor = texture2D(frame, uv); }');
        gl.compileShader(fs);
        var program = gl.createProgram();
        gl.attachShader(program, vs);
        gl.attachShader(program, fs);
        gl.bindAttribLocation(program, 0, 'p');
        gl.linkProgram(program);
        gl.useProgram(program);
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        p.resize();
      };
      // The canvas has a new size: so has the texture, drawn whole next.
      p.resize = function() {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, surface.width, surface.height, 0, gl.RGBA,
                      gl.UNSIGNED_BYTE, null);
        gl.viewport(0, 0, surface.width, surface.height);
        p.fresh = true;
      };
      p.present = function(shown, rects) {
        if (gl.isContextLost()) return;
        var width = shown.width, height = shown.height;
        if (p.fresh) {
          rects = [[0, 0, width, height]];
          p.fresh = false;
        }
        var pixels = HEAPU8, at = shown.address;
        for (var i = 0; i < rects.length; i++) {
          var left = rects[i][0], top = rects[i][1], right = rects[i][2], bottom = rects[i][3];
          if (right <= left || bottom <= top) continue;
          if (webgl2) {
            // Only the rectangle: rows of the full frame width apart.
            gl.pixelStorei(gl.UNPACK_ROW_LENGTH, width);
            gl.texSubImage2D(gl.TEXTURE_2D, 0, left, top, right - left, bottom - top, gl.RGBA,
                             gl.UNSIGNED_BYTE, pixels, at + (top * width + left) * 4);
          } else {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, width, bottom - top, gl.RGBA,
                             gl.UNSIGNED_BYTE, pixels.subarray(at + top * width * 4, at + bottom * width * 4));
          }
        }
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      };
      p.readPixels = function() {
        // The drawing buffer is not kept once shown: draw it again to read.
        var width = surface.width, height = surface.height;
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        var upsideDown = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, upsideDown);
        var pixels = new Uint8Array(width * height * 4);
        for (var y = 0; y < height; y++) {
          pixels.set(upsideDown.subarray((height - 1 - y) * width * 4, (height - y) * width * 4),
                     y * width * 4);
        }
        return pixels;
      };
      surface.addEventListener('webglcontextlost', function(event) { event.preventDefault(); });
      surface.addEventListener('webglcontextrestored', function() { p.setUp(); });
      p.setUp();
      return p;
    },

    // putImageData of each changed rectangle.
    make2dPresenter: function(surface) {
      var context = surface.getContext('2d', {alpha: false});
      if (!context) return null;
      var p = {kind: '2d', fresh: true};
      p.resize = function() { p.fresh = true; };
      p.present = function(shown, rects) {
        if (p.fresh) {
          rects = [[0, 0, shown.width, shown.height]];
          p.fresh = false;
        }
        var image = WebDemo.imageAt(shown);
        for (var i = 0; i < rects.length; i++) {
          var r = rects[i];
          if (r[2] > r[0] && r[3] > r[1]) context.putImageData(image, 0, 0, r[0], r[1], r[2] - r[0], r[3] - r[1]);
        }
      };
      p.readPixels = function() {
        return new Uint8Array(context.getImageData(0, 0, surface.width, surface.height).data.buffer);
      };
      return p;
    },

    // Notes a finished picture and where it changed, to be drawn at the
    // next refresh: a picture the program finishes between two refreshes is
    // not drawn at all, its changes going out with the next one's.
    keep: function(shown, rects) {
      var surface = WebDemo.surface;
      if (surface.width !== shown.width || surface.height !== shown.height) {
        // A new size clears the canvas: all of it is drawn again.
        WebDemo.sizeCanvas(shown.width, shown.height);
        WebDemo.presenter.resize();
        rects = [[0, 0, shown.width, shown.height]];
        WebDemo.dirty = [];
      }
      WebDemo.shown = shown;
      for (var i = 0; i < rects.length; i++) {
        if (rects[i][2] > rects[i][0] && rects[i][3] > rects[i][1]) WebDemo.dirty.push(rects[i]);
      }
      // Frames kept between two refreshes add up; past a handful of
      // rectangles their box is cheaper to draw.
      if (WebDemo.dirty.length > 16) {
        var d = WebDemo.dirty, box = d[0].slice();
        for (var j = 1; j < d.length; j++) {
          box = [Math.min(box[0], d[j][0]), Math.min(box[1], d[j][1]),
                 Math.max(box[2], d[j][2]), Math.max(box[3], d[j][3])];
        }
        WebDemo.dirty = [box];
      }
    },

    // At the browser's refresh: the canvas gets what changed since the last.
    draw: function() {
      WebDemo.drawRequested = false;
      var d = WebDemo.dirty;
      if (d.length === 0) return;
      WebDemo.dirty = [];
      WebDemo.presenter.present(WebDemo.shown, d);
      if (WebDemo.hooks) WebDemo.hooks.drawn(WebDemo.presented);
    },

    // Calls `wake` from a task of its own as soon as the browser has run
    // what is pending (setTimeout(0) would wait at least 4 ms once nested).
    yieldNow: function(wake) {
      if (!WebDemo.yieldChannel) {
        WebDemo.yieldChannel = new MessageChannel();
        WebDemo.yieldChannel.port1.onmessage = function() {
          var pending = WebDemo.yieldPending;
          WebDemo.yieldPending = null;
          if (pending) pending();
        };
      }
      WebDemo.yieldPending = wake;
      WebDemo.yieldChannel.port2.postMessage(0);
    },

  },

  web_open__deps: ['$WebDemo'],
  web_open: function(width, height, fullScreen, noCanvas, refused) {
    var canvas = Module['canvas'] || document.getElementById('canvas');
    if (!canvas) return noCanvas;
    // A canvas hands its control over once: a program opened again on the
    // same page draws on the same surface.
    if (WebDemo.canvas !== canvas || !WebDemo.surface) {
      WebDemo.surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
    }
    WebDemo.canvas = canvas;
    WebDemo.fullScreen = !!fullScreen;
    document.body.classList.add(fullScreen ? 'full-screen' : 'window');
    if (fullScreen) {
      WebDemo.measureStage();
      WebDemo.sizeCanvas(WebDemo.stageWidth, WebDemo.stageHeight);
      new ResizeObserver(WebDemo.measureStage).observe(canvas.parentElement || document.body);
    } else {
      WebDemo.sizeCanvas(width, height);
    }
    // putImageData by default: in headless Chromium without a GPU it keeps
    // worms at 60 fps where WebGL, read back for the page's compositing,
    // costs the browser several milliseconds a frame and leaves it at 45-49
    // (tests/browser/measure.mjs). ?present=webgl asks for WebGL.
    var wanted = new URLSearchParams(location.search).get('present');
    var surface = WebDemo.surface;
    WebDemo.presenter = wanted === 'webgl'
        ? WebDemo.makeWebGlPresenter(surface) || WebDemo.make2dPresenter(surface)
        : WebDemo.make2dPresenter(surface) || WebDemo.makeWebGlPresenter(surface);
    if (!WebDemo.presenter) {
      document.body.classList.remove('full-screen', 'window');
      return refused;
    }
    window.addEventListener('keydown', WebDemo.onKeyDown, true);
    window.addEventListener('keyup', WebDemo.onKeyUp, true);
    window.addEventListener('blur', WebDemo.onBlur);
    window.addEventListener('focus', WebDemo.onFocus);
    if (fullScreen) {
      (canvas.parentElement || canvas).addEventListener('click', WebDemo.enterFullScreen);
      document.addEventListener('fullscreenchange', WebDemo.onFullScreenChange);
    }
    WebDemo.keys = [];
    WebDemo.hooks = window['demoTestHooks'] || null;
    if (WebDemo.hooks) {
      WebDemo.hooks.opened({
        canvas: canvas,
        presenter: WebDemo.presenter,
        heap: function() { return HEAPU8; },
        fullScreen: WebDemo.fullScreen,
        keyboardLocked: function() { return WebDemo.keyboardLocked; },
      });
    }
    return 0;
  },

  web_screen_size__deps: ['$WebDemo'],
  web_screen_size: function(width, height, screenWidth, screenHeight) {
    var full = WebDemo.fullScreen;
    HEAP32[screenWidth >> 2] = full ? WebDemo.stageWidth : width;
    HEAP32[screenHeight >> 2] = full ? WebDemo.stageHeight : height;
  },

  web_present__deps: ['$WebDemo'],
  web_present: function(address, width, height, rectsAddress, count) {
    var hooks = WebDemo.hooks;
    var start = hooks ? performance.now() : 0;
    var rects = [];
    for (var i = 0; i < count; i++) {
      var at = (rectsAddress >> 2) + i * 4;
      rects.push([HEAP32[at], HEAP32[at + 1], HEAP32[at + 2], HEAP32[at + 3]]);
    }
    WebDemo.keep({address: address, width: width, height: height}, rects);
    WebDemo.presented++;
    if (!WebDemo.drawRequested) {
      WebDemo.drawRequested = true;
      requestAnimationFrame(WebDemo.draw);
    }
    if (hooks) hooks.presented(WebDemo.presented, address, width, height, start, performance.now());
  },

  web_next_key_event__deps: ['$WebDemo'],
  web_next_key_event: function(keyCode, key, capacity) {
    var event = WebDemo.keys.shift();
    if (!event) return 0;
    HEAP32[keyCode >> 2] = event[1];
    stringToUTF8(event[2], key, capacity);
    return event[0];
  },

  web_canvas_size__deps: ['$WebDemo'],
  web_canvas_size: function(width, height) {
    HEAP32[width >> 2] = WebDemo.surface.width;
    HEAP32[height >> 2] = WebDemo.surface.height;
  },

  web_draw_pending__deps: ['$WebDemo'],
  web_draw_pending: function() { return WebDemo.dirty.length > 0 ? 1 : 0; },

  web_read_canvas__deps: ['$WebDemo'],
  web_read_canvas: function(pixels, width, height) {
    var shown = WebDemo.presenter.readPixels();
    var at = pixels >> 2;
    for (var i = 0; i < width * height; i++) {
      HEAPU32[at + i] = (0xFF000000 | shown[i * 4] << 16 | shown[i * 4 + 1] << 8 | shown[i * 4 + 2]) >>> 0;
    }
  },

  // Listed in ASYNCIFY_IMPORTS: suspends the program until woken.
  web_wait__deps: ['$WebDemo', '$callUserCallback'],
  web_wait: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      if (WebDemo.hooks) WebDemo.hooks.waiting();
      var wake = function() {
        if (WebDemo.hooks) WebDemo.hooks.woke();
        callUserCallback(wakeUp);
      };
      if (ms > 0) {
        setTimeout(wake, ms);
      } else {
        WebDemo.yieldNow(wake);
      }
    });
  },
});
