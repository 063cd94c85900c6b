#!/usr/bin/python3
"""A separation model of the expected shape with random weights: input (2, 1, 512, 1024)
magnitudes, stereo taken as two channels, a six-level U-Net (Pad + Conv 5x5 stride 2,
BatchNormalization, LeakyRelu; ConvTranspose 5x5 stride 2, Slice, Concat), a Sigmoid mask
multiplied with the input, about 39 MB of weights. Argument: the output file."""
import sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

r = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
noeuds, poids = [], []


def tenseur(nom, v):
    poids.append(numpy_helper.from_array(v, nom))
    return nom


def bn(x, c, nom):
    noeuds.append(helper.make_node(
        "BatchNormalization",
        [x, tenseur(nom + "_g", (1 + 0.1 * r.standard_normal(c)).astype(np.float32)),
         tenseur(nom + "_b", (0.1 * r.standard_normal(c)).astype(np.float32)),
         tenseur(nom + "_m", (0.1 * r.standard_normal(c)).astype(np.float32)),
         tenseur(nom + "_v", (1 + r.random(c)).astype(np.float32))], [nom], epsilon=1e-3))
    return nom


def lrelu(x, nom):
    noeuds.append(helper.make_node("LeakyRelu", [x], [nom], alpha=0.2))
    return nom


tenseur("pads", np.array([0, 0, 1, 1, 0, 0, 2, 2], np.int64))
noeuds.append(helper.make_node("Transpose", ["entree"], ["x"], perm=[1, 0, 2, 3]))  # (1, 2, 512, 1024)
x, c, h, w = "x", 2, 512, 1024
sauts = []
for i, f in enumerate([16, 32, 64, 128, 256, 512]):
    noeuds.append(helper.make_node("Pad", [x, "pads"], [f"p{i}"], mode="constant"))
    k = (r.standard_normal((f, c, 5, 5)) * np.sqrt(2 / (25 * c))).astype(np.float32)
    noeuds.append(helper.make_node("Conv", [f"p{i}", tenseur(f"ck{i}", k), tenseur(f"cb{i}", np.zeros(f, np.float32))],
                                   [f"c{i}"], kernel_shape=[5, 5], strides=[2, 2]))
    sauts.append((f"c{i}", f))
    x, c, h, w = lrelu(bn(f"c{i}", f, f"e{i}"), f"a{i}"), f, h // 2, w // 2

for i, f in enumerate([256, 128, 64, 32, 16, 2]):
    k = (r.standard_normal((c, f, 5, 5)) * np.sqrt(1 / (25 * c))).astype(np.float32)
    noeuds.append(helper.make_node("ConvTranspose", [x, tenseur(f"dk{i}", k), tenseur(f"db{i}", np.zeros(f, np.float32))],
                                   [f"d{i}"], kernel_shape=[5, 5], strides=[2, 2]))
    h, w = h * 2, w * 2
    noeuds.append(helper.make_node("Slice", [f"d{i}", tenseur(f"sd{i}", np.array([1, 1], np.int64)),
                                             tenseur(f"sf{i}", np.array([h + 1, w + 1], np.int64)),
                                             tenseur(f"sa{i}", np.array([2, 3], np.int64))], [f"s{i}"]))
    if i < 5:
        y = lrelu(bn(f"s{i}", f, f"n{i}"), f"r{i}")
        saut, fs = sauts[4 - i]
        noeuds.append(helper.make_node("Concat", [y, saut], [f"k{i}"], axis=1))
        x, c = f"k{i}", f + fs
    else:
        x = f"s{i}"

noeuds.append(helper.make_node("Sigmoid", [x], ["masque"]))
noeuds.append(helper.make_node("Mul", ["masque", "x"], ["y"]))
noeuds.append(helper.make_node("Transpose", ["y"], ["sortie"], perm=[1, 0, 2, 3]))
graphe = helper.make_graph(noeuds, "unet", [helper.make_tensor_value_info("entree", TensorProto.FLOAT, [2, 1, 512, 1024])],
                           [helper.make_tensor_value_info("sortie", TensorProto.FLOAT, [2, 1, 512, 1024])], poids)
modele = helper.make_model(graphe, opset_imports=[helper.make_opsetid("", 13)], producer_name="banc")
modele.ir_version = 7
onnx.checker.check_model(modele)
onnx.save(modele, sys.argv[1])
