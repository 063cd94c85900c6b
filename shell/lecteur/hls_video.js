// Video windows: this web engine has Media Source Extensions but plays no HLS playlist by
// itself. hls.js (loaded just before this script) takes over every <video> whose source is
// a playlist (".m3u8"), whether the page sets it by property, by attribute, in its markup
// or through a <source> child; other sources play as usual.
(() => {
  'use strict';
  if (window.__zizuzeHls) return;
  window.__zizuzeHls = true;
  const Hls = window.Hls;
  if (!Hls || !Hls.isSupported()) return;
  const sonde = document.createElement('video');
  if (sonde.canPlayType('application/vnd.apple.mpegurl')) return;

  const media = HTMLMediaElement.prototype;
  const descSrc = Object.getOwnPropertyDescriptor(media, 'src');
  const setAttribute = Element.prototype.setAttribute;
  const removeAttribute = Element.prototype.removeAttribute;
  const canPlayType = media.canPlayType;
  const load = media.load;
  const play = media.play;
  const pause = media.pause;
  // video → { hls, url, joue, relance, attente, pannes }: "joue" while the page wants it
  // playing; while hls.js gives the element a fresh media source ("relance"), the page's
  // play() requests that the element turned down wait in "attente".
  const lecteurs = new WeakMap();
  const PANNES_MAX = 3; // element failures recovered from, per source
  const ATTENTE_MAX_MS = 15000; // a turned-down play() waits this long for a restart
  const TYPES_HLS = /^(application\/(vnd\.apple\.mpegurl|x-mpegurl)|audio\/mpegurl)\b/i;

  const absolue = (url) => {
    try { return new URL(url, document.baseURI).href; } catch (e) { return String(url); }
  };
  const estPlaylist = (url) => {
    try { return /\.m3u8$/i.test(new URL(url, document.baseURI).pathname); } catch (e) { return false; }
  };

  const abandon = () => new DOMException('The operation was aborted.', 'AbortError');

  function refuser_attente(l, erreur) {
    for (const a of l.attente.splice(0)) {
      clearTimeout(a.delai);
      a.ko(erreur);
    }
  }

  function lacher(video) {
    const l = lecteurs.get(video);
    if (!l) return;
    lecteurs.delete(video);
    l.hls.destroy();
    refuser_attente(l, abandon());
  }

  // A fresh media source reloads the element, which pauses it and turns down its pending
  // play() promises: a video that was playing, or that the page wants playing, plays on
  // once the new source is attached.
  function relancer(video, l) {
    l.relance = l.relance || l.joue || !video.paused;
    l.hls.recoverMediaError();
  }

  function attacher(video, url) {
    const actuel = lecteurs.get(video);
    if (actuel && actuel.url === url) return;
    lacher(video);
    const hls = new Hls({ fragLoadPolicy: {
      default: {
        maxTimeToFirstByteMs: 30000, maxLoadTimeMs: 60000,
        timeoutRetry: { maxNumRetry: 4, retryDelayMs: 0, maxRetryDelayMs: 0 },
        errorRetry: { maxNumRetry: 6, retryDelayMs: 1000, maxRetryDelayMs: 8000 },
      },
    } });
    const l = { hls, url, joue: false, relance: false, attente: [], pannes: 0 };
    lecteurs.set(video, l);
    let reprises = 0;
    hls.on(Hls.Events.ERROR, (_e, d) => {
      if (!d.fatal) return;
      if (reprises++ >= 3) {
        lacher(video);
        video.dispatchEvent(new Event('error'));
        return;
      }
      if (d.type === Hls.ErrorTypes.MEDIA_ERROR) relancer(video, l);
      else hls.startLoad();
    });
    hls.on(Hls.Events.MEDIA_ATTACHED, () => {
      const reprendre = l.relance;
      l.relance = false;
      const attente = l.attente.splice(0);
      attente.forEach((a) => { clearTimeout(a.delai); a.essayer(); });
      if (attente.length === 0 && reprendre) play.call(video).catch(() => {});
    });
    hls.on(Hls.Events.FRAG_BUFFERED, () => { reprises = 0; });
    // The user's pause from the element's own controls, or the end: no longer to play on. A
    // reload or a failure pauses too, and is ours to mend.
    const arret = () => {
      if (lecteurs.get(video) === l && !l.relance && !video.error) l.joue = false;
    };
    video.addEventListener('pause', arret);
    video.addEventListener('ended', arret);
    // WebKit's media pipeline sometimes sits at its first frame with everything needed
    // buffered ahead (seen under load): a fresh MediaSource from hls.js starts it again.
    let fige = 0;
    let relances = 0;
    const veille = setInterval(() => {
      if (lecteurs.get(video)?.hls !== hls) return clearInterval(veille);
      const b = video.buffered;
      const devant = b.length > 0 && b.end(b.length - 1) > video.currentTime + 1;
      if (video.paused || video.ended || video.readyState >= 3 || !devant) { fige = 0; return; }
      if (++fige >= 4 && relances < 3) {
        fige = 0;
        relances++;
        relancer(video, l);
      }
    }, 1000);
    hls.loadSource(url);
    hls.attachMedia(video);
  }

  // The page's source for this element: its src attribute, else its first playable <source>.
  function source(video) {
    const direct = video.getAttribute('src');
    if (direct) return direct;
    for (const s of video.querySelectorAll(':scope > source')) {
      const u = s.getAttribute('src');
      if (u && (estPlaylist(u) || TYPES_HLS.test(s.getAttribute('type') || ''))) return u;
    }
    return null;
  }

  function examiner(video) {
    const u = source(video);
    if (u && estPlaylist(u) && !u.startsWith('blob:')) {
      const url = absolue(u);
      // The element itself must not try to load the playlist.
      if (video.getAttribute('src') !== null) removeAttribute.call(video, 'src');
      attacher(video, url);
    }
  }

  Object.defineProperty(media, 'src', {
    configurable: true,
    enumerable: descSrc.enumerable,
    get: descSrc.get, // hls.js compares it with its own MediaSource address
    set(v) {
      if (this instanceof HTMLVideoElement && estPlaylist(String(v))) return attacher(this, absolue(String(v)));
      if (this instanceof HTMLVideoElement && !String(v).startsWith('blob:')) lacher(this);
      descSrc.set.call(this, v);
    },
  });

  Element.prototype.setAttribute = function (nom, valeur) {
    if (this instanceof HTMLVideoElement && String(nom).toLowerCase() === 'src') {
      this.src = valeur;
      return;
    }
    setAttribute.call(this, nom, valeur);
  };

  media.canPlayType = function (type) {
    return TYPES_HLS.test(String(type)) ? 'maybe' : canPlayType.call(this, type);
  };

  // The element's own failures (its media pipeline giving up, seen under load) are not the
  // page's to see while a fresh media source can still mend them: hls.js only logs them.
  window.addEventListener('error', (ev) => {
    const video = ev.target;
    if (!(video instanceof HTMLVideoElement)) return;
    const l = lecteurs.get(video);
    const code = video.error && video.error.code;
    if (!l || (code !== MediaError.MEDIA_ERR_DECODE && code !== MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED)) return;
    if (l.pannes++ >= PANNES_MAX) return;
    ev.stopImmediatePropagation();
    relancer(video, l);
  }, true);

  // The page's play() stands through the restarts above: what the element turns down
  // ("AbortError" when reloaded, "NotSupportedError" when its pipeline failed) waits for the
  // next fresh source, and fails as the element's own would if none comes, or at once when
  // the page pauses or replaces the source.
  media.play = function () {
    const l = lecteurs.get(this);
    if (!l || !(this instanceof HTMLVideoElement)) return play.call(this);
    l.joue = true;
    return new Promise((ok, ko) => {
      const demande = { ko, delai: 0 };
      const attendre = (erreur) => {
        demande.delai = setTimeout(() => {
          const i = l.attente.indexOf(demande);
          if (i >= 0) l.attente.splice(i, 1);
          ko(erreur);
        }, ATTENTE_MAX_MS);
        l.attente.push(demande);
      };
      demande.essayer = () => play.call(this).then(ok, (e) => {
        const passager = e && (e.name === 'AbortError' || e.name === 'NotSupportedError');
        if (passager && l.joue && lecteurs.get(this) === l) attendre(e);
        else ko(e);
      });
      if (l.relance) attendre(abandon());
      else demande.essayer();
    });
  };

  media.pause = function () {
    const l = lecteurs.get(this);
    if (l) {
      l.joue = false;
      l.relance = false;
      refuser_attente(l, abandon());
    }
    return pause.call(this);
  };

  media.load = function () {
    if (this instanceof HTMLVideoElement) {
      const u = source(this);
      if (u && estPlaylist(u)) return examiner(this);
    }
    return load.call(this);
  };

  // Markup and <source> children, now and later.
  const parcourir = (racine) => {
    if (racine instanceof HTMLVideoElement) examiner(racine);
    if (racine.querySelectorAll) racine.querySelectorAll('video').forEach(examiner);
  };
  new MutationObserver((changements) => {
    for (const c of changements) {
      if (c.type === 'attributes') {
        if (c.target instanceof HTMLVideoElement) examiner(c.target);
        else if (c.target.parentElement instanceof HTMLVideoElement) examiner(c.target.parentElement);
        continue;
      }
      c.addedNodes.forEach((n) => {
        if (n instanceof HTMLSourceElement && n.parentElement instanceof HTMLVideoElement) examiner(n.parentElement);
        else parcourir(n);
      });
    }
  }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => parcourir(document));
  } else {
    parcourir(document);
  }
})();
