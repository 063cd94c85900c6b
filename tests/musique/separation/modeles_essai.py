#!/usr/bin/python3
"""Small ONNX models for the separation tests, with numpy's expected output.

identite.onnx   the input as it came (identite_acc.onnx: the same, other bytes)
moitie.onnx     only the left channel: half as many values
complet.onnx    one level of a spectrogram U-Net using Transpose, Pad, Conv (stride 2),
                BatchNormalization, LeakyRelu, ConvTranspose, Slice, Concat, Sigmoid and Mul
complet_entree.f32, complet_sortie.f32  an input and numpy's output for it (float32, C order)
"""
import sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FORME = [2, 1, 512, 1024]


def sauver(graphe, chemin):
    modele = helper.make_model(graphe, opset_imports=[helper.make_opsetid("", 13)], producer_name="essai")
    modele.ir_version = 7
    onnx.checker.check_model(modele)
    onnx.save(modele, chemin)


def identite(chemin, nom="identite"):
    e = helper.make_tensor_value_info("entree", TensorProto.FLOAT, FORME)
    s = helper.make_tensor_value_info("sortie", TensorProto.FLOAT, FORME)
    sauver(helper.make_graph([helper.make_node("Identity", ["entree"], ["sortie"])], nom, [e], [s]), chemin)


def moitie(chemin):
    e = helper.make_tensor_value_info("entree", TensorProto.FLOAT, FORME)
    s = helper.make_tensor_value_info("sortie", TensorProto.FLOAT, [1, 1, 512, 1024])
    init = [numpy_helper.from_array(np.array([0], np.int64), "d"), numpy_helper.from_array(np.array([1], np.int64), "f"),
            numpy_helper.from_array(np.array([0], np.int64), "a")]
    n = helper.make_node("Slice", ["entree", "d", "f", "a"], ["sortie"])
    sauver(helper.make_graph([n], "moitie", [e], [s], init), chemin)


def complet(dossier):
    r = np.random.default_rng(42)
    W1 = (r.standard_normal((4, 2, 5, 5)) * 0.2).astype(np.float32)
    B1 = (r.standard_normal(4) * 0.1).astype(np.float32)
    gamma = (1 + r.standard_normal(4) * 0.1).astype(np.float32)
    beta = (r.standard_normal(4) * 0.1).astype(np.float32)
    moy = (r.standard_normal(4) * 0.1).astype(np.float32)
    var = (1 + r.random(4)).astype(np.float32)
    W2 = (r.standard_normal((4, 2, 5, 5)) * 0.2).astype(np.float32)
    B2 = (r.standard_normal(2) * 0.1).astype(np.float32)
    W3 = (r.standard_normal((2, 4, 1, 1)) * 0.5).astype(np.float32)
    B3 = (r.standard_normal(2) * 0.1).astype(np.float32)
    eps = 1e-3

    init = [numpy_helper.from_array(v, n) for v, n in [
        (W1, "W1"), (B1, "B1"), (gamma, "gamma"), (beta, "beta"), (moy, "moy"), (var, "var"),
        (W2, "W2"), (B2, "B2"), (W3, "W3"), (B3, "B3"),
        (np.array([0, 0, 1, 1, 0, 0, 2, 2], np.int64), "pads"),
        (np.array([1, 1], np.int64), "debuts"), (np.array([513, 1025], np.int64), "fins"),
        (np.array([2, 3], np.int64), "axes")]]
    noeuds = [
        helper.make_node("Transpose", ["entree"], ["t"], perm=[1, 0, 2, 3]),
        helper.make_node("Pad", ["t", "pads"], ["p"], mode="constant"),
        helper.make_node("Conv", ["p", "W1", "B1"], ["c1"], kernel_shape=[5, 5], strides=[2, 2]),
        helper.make_node("BatchNormalization", ["c1", "gamma", "beta", "moy", "var"], ["b1"], epsilon=eps),
        helper.make_node("LeakyRelu", ["b1"], ["l1"], alpha=0.2),
        helper.make_node("ConvTranspose", ["l1", "W2", "B2"], ["d1"], kernel_shape=[5, 5], strides=[2, 2]),
        helper.make_node("Slice", ["d1", "debuts", "fins", "axes"], ["s"]),
        helper.make_node("Concat", ["s", "t"], ["cat"], axis=1),
        helper.make_node("Conv", ["cat", "W3", "B3"], ["c2"], kernel_shape=[1, 1]),
        helper.make_node("Sigmoid", ["c2"], ["m"]),
        helper.make_node("Mul", ["m", "t"], ["y"]),
        helper.make_node("Transpose", ["y"], ["sortie"], perm=[1, 0, 2, 3]),
    ]
    e = helper.make_tensor_value_info("entree", TensorProto.FLOAT, FORME)
    s = helper.make_tensor_value_info("sortie", TensorProto.FLOAT, FORME)
    sauver(helper.make_graph(noeuds, "complet", [e], [s], init), dossier + "/complet.onnx")

    # numpy, in float64
    x = r.random(FORME).astype(np.float32)
    t = x.transpose(1, 0, 2, 3)[0].astype(np.float64)  # [2, 512, 1024]
    p = np.pad(t, ((0, 0), (1, 2), (1, 2)))
    c1 = np.zeros((4, 256, 512))
    for i in range(5):
        for j in range(5):
            c1 += np.einsum("chw,oc->ohw", p[:, i:i + 512:2, j:j + 1024:2], W1[:, :, i, j].astype(np.float64))
    c1 += B1[:, None, None]
    b1 = (c1 - moy[:, None, None]) / np.sqrt(var.astype(np.float64) + eps)[:, None, None] * gamma[:, None, None] \
        + beta[:, None, None]
    l1 = np.where(b1 >= 0, b1, 0.2 * b1)
    d1 = np.zeros((2, 515, 1027))
    for i in range(5):
        for j in range(5):
            d1[:, i:i + 512:2, j:j + 1024:2] += np.einsum("chw,co->ohw", l1, W2[:, :, i, j].astype(np.float64))
    d1 += B2[:, None, None]
    s = d1[:, 1:513, 1:1025]
    cat = np.concatenate([s, t], axis=0)
    c2 = np.einsum("chw,oc->ohw", cat, W3[:, :, 0, 0].astype(np.float64)) + B3[:, None, None]
    y = 1 / (1 + np.exp(-c2)) * t
    sortie = y[:, None, :, :].astype(np.float32)  # [2, 1, 512, 1024]
    x.tofile(dossier + "/complet_entree.f32")
    sortie.tofile(dossier + "/complet_sortie.f32")


if __name__ == "__main__":
    d = sys.argv[1]
    identite(d + "/identite.onnx")
    identite(d + "/identite_acc.onnx", "identite-acc")  # other bytes, for the second pin
    moitie(d + "/moitie.onnx")
    complet(d)
