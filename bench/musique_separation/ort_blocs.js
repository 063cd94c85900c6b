// onnxruntime (npm onnxruntime-node) running both models on every block the separation gave
// its models, in the same order: its inference time alone.
// Arguments: voice model, accompaniment model, blocks folder, threads.
const fs = require('fs');
const path = require('path');
const ort = require('onnxruntime-node');

(async () => {
  const [voixModele, accModele, dossier, fils] = process.argv.slice(2);
  const options = {intraOpNumThreads: Number(fils), interOpNumThreads: 1, graphOptimizationLevel: 'all'};
  const voix = await ort.InferenceSession.create(voixModele, options);
  const acc = await ort.InferenceSession.create(accModele, options);
  const blocs = fs.readdirSync(dossier).filter((n) => n.endsWith('.f32')).sort();
  let temps = 0n, executions = 0;
  for (const nom of blocs) {
    const octets = fs.readFileSync(path.join(dossier, nom));
    const x = new Float32Array(octets.buffer, octets.byteOffset, octets.byteLength / 4);
    const t = new ort.Tensor('float32', x, [2, 1, 512, 1024]);
    for (const s of [voix, acc]) {
      const t0 = process.hrtime.bigint();
      await s.run({[s.inputNames[0]]: t});
      temps += process.hrtime.bigint() - t0;
      executions++;
    }
  }
  console.log(JSON.stringify({modeles_s: Number(temps) / 1e9, executions}));
})().catch((e) => { console.error(e); process.exit(1); });
